#include "tests/matrix/model.h"

#include <cmath>
#include <initializer_list>
#include <numeric>

namespace zeq::model {
namespace {

bool is_unrolled(size_t size) {
    return size >= 3 && size <= 6;
}

// The products of one sum.
struct terms {
    const float* a;
    const float* b;
    size_t count;

    float operator[](size_t k) const { return a[k] * b[k]; }

    float fused(float sum, std::initializer_list<size_t> ks) const {
        for (const size_t k : ks) {
            if (k < count) sum = std::fma(a[k], b[k], sum);
        }
        return sum;
    }

    float running(float sum, size_t first, size_t end) const {
        for (size_t k = first; k < end; ++k) sum += (*this)[k];
        return sum;
    }
};

float left_to_right(const terms& p) {
    return p.running(p[0], 1, p.count);
}

float dot_of_four(const terms& p) {
    return p.count < 4 ? left_to_right(p) : p.running((p[0] + p[1]) + (p[2] + p[3]), 4, p.count);
}

float fused_square(const terms& p) {
    if (p.count == 4) return p.fused(p[2], {1}) + p.fused(p[3], {0});
    if (p.count == 6) return p.fused(p[4], {2, 1}) + p.fused(p[5], {3, 0});
    return p.fused(p[1], {0, 2, 3, 4});
}

// Whole steps of `step` terms into `lanes` partial sums.
struct stage {
    size_t lanes;
    size_t step;
    bool fused = false;
};

constexpr stage quad{32, 32};
constexpr stage fused_16{8, 16, true};

float run_stage(const terms& p, stage shape, float carried, size_t first, size_t end) {
    float lane[32] = {carried};
    for (size_t k = first; k < end; ++k) {
        const size_t offset = k - first;
        float& sum = lane[offset % shape.lanes];
        sum = shape.fused ? p.fused(sum, {first + (offset ^ 8)}) : sum + p[k];
    }
    size_t left = shape.lanes;
    if (left == 32) {
        for (size_t k = 0; k < 8; ++k)
            lane[k] = (lane[k] + lane[k + 8]) + (lane[k + 16] + lane[k + 24]);
        left = 8;
    }
    for (; left > 1; left /= 2) {
        for (size_t k = 0; k < left / 2; ++k) lane[k] += lane[k + left / 2];
    }
    return lane[0];
}

using stages = std::vector<stage>;

float lane_sum(const terms& p, const stages& order, size_t next = 0) {
    float sum = p.running(0.0f, 0, next);
    for (const stage& shape : order) {
        const size_t end = next + (p.count - next) / shape.step * shape.step;
        if (end > next) sum = run_stage(p, shape, sum, next, end);
        next = end;
    }
    return p.running(sum, next, p.count);
}

float peeled_sum(const terms& p, const stages& order, std::uintptr_t address, size_t boundary) {
    const size_t peel = (boundary - address % boundary) % boundary / 4;
    if (address % 4 != 0 || p.count < peel + order[0].step) return lane_sum(p, {});
    return lane_sum(p, order, peel);
}

enum class place { grouped, single, first_of_two, second_of_two, one_of_three };

place place_of(size_t index, size_t height, size_t group) {
    const size_t leftover = height % group;
    if (leftover > 3 || index < height - leftover) return place::grouped;
    if (leftover == 2) return index == height - 2 ? place::first_of_two : place::second_of_two;
    return leftover == 1 ? place::single : place::one_of_three;
}

stage unfused_stage(size_t lanes, place where) {
    if (where == place::grouped) return {lanes, lanes};
    const bool has_two_sets = where == place::single || where == place::first_of_two;
    return {has_two_sets ? 2 * lanes : lanes, 2 * lanes};
}

float square_element(worker who, const terms& p, size_t column) {
    if (who.build == 6 && !who.packed) return fused_square(p);
    const bool is_fifth_of_five = who.packed && p.count == 5 && column == 4;
    if (who.build == 6) {
        return is_fifth_of_five ? p.fused(p[0], {1, 2, 3, 4}) : p.fused(p[1], {0, 2, 3, 4, 5});
    }
    return who.build == 5 && is_fifth_of_five ? dot_of_four(p) : left_to_right(p);
}

float general_element(worker who, const terms& p, place where) {
    if (!who.packed) {
        if (who.build < 6 || p.count % 2 == 0) return lane_sum(p, {});
        return p.fused(p.running(0.0f, 0, p.count - 1), {p.count - 1});
    }
    if (who.build <= 3) {
        const bool is_running = where == place::grouped || where == place::one_of_three;
        return is_running ? lane_sum(p, {}) : lane_sum(p, {{2, 2}});
    }
    if (who.build == 4) return lane_sum(p, {unfused_stage(4, where)});
    if (who.build == 5 || where == place::grouped) return lane_sum(p, {unfused_stage(8, where)});
    if (where == place::single) return lane_sum(p, {quad, {8, 8}});
    return lane_sum(p, {where == place::first_of_two ? stage{16, 16} : fused_16, {4, 4}});
}

float strided_sum(int build, const terms& p, const stages& up_to_third_build) {
    if (build == 6) return lane_sum(p, {quad, {8, 8}});
    if (build == 5) return lane_sum(p, {{16, 16}});
    return build == 4 ? lane_sum(p, {{8, 8}}) : lane_sum(p, up_to_third_build);
}

float packed_row(int build, const terms& p, size_t index, size_t height, std::uintptr_t address) {
    const place where = place_of(index, height, 8);
    if (build <= 4) return peeled_sum(p, {unfused_stage(4, where)}, address, 16);
    if (build == 5) {
        constexpr size_t peel_widths[] = {693, 0, 0, 0, 351, 437, 522, 607};
        const size_t peel_width = peel_widths[index < height / 8 * 8 ? 0 : height % 8];
        if (p.count < peel_width) return lane_sum(p, {{8, 8}});
        return peeled_sum(p, {unfused_stage(8, where)}, address, 32);
    }
    if (where == place::grouped) return peeled_sum(p, {{8, 8}, {4, 4}}, address, 32);
    const stage main = where == place::single         ? quad
                       : where == place::first_of_two ? stage{16, 16}
                                                      : fused_16;
    return peeled_sum(p, {main, {8, 8}}, address, 32);
}

float less_product(worker who, float value, float a, float b) {
    return who.build == 6 ? std::fma(-a, b, value) : value - a * b;
}

// `lu` and `b` are in the order of the pivots.
row solve_unrolled(worker who, const matrix& lu, const row& b) {
    using std::fma;
    const size_t n = b.size();
    row y = b;
    for (size_t i = 1; i < n; ++i) {
        for (size_t j = 1; j <= i; ++j) y[i] = less_product(who, y[i], lu[i][j % i], y[j % i]);
    }

    row x(n);
    for (size_t i = n; i-- > 0;) {
        const row& u = lu[i];
        const size_t early = n == 3 && i == 0 ? 1 : n - 1;
        float rest = i < n - 1 ? less_product(who, y[i], u[early], x[early]) : y[i];
        for (size_t j = i + 1; j < n; ++j) {
            if (j != early) rest = less_product(who, rest, u[j], x[j]);
        }
        x[i] = rest / u[i];

        if (who.build < 6) continue;
        const float r = 1 / u[i];
        if (n == 4 && i == 0) {
            x[0] = fma(-r, fma(u[3], x[3], fma(u[1], x[1], -y[0])), -(x[2] * (r * u[2])));
        } else if (n == 6 && i == 0) {
            x[0] =
                fma(r, (0 - fma(u[5], x[5], fma(u[2], x[2], -y[0]))) - fma(u[3], x[3], u[1] * x[1]),
                    -(x[4] * (r * u[4])));
        } else if (n == 6 && i == 2) {
            x[2] = fma(-r, fma(u[5], x[5], fma(u[3], x[3], -y[2])), -((r * u[4]) * x[4]));
        } else if (n == 6 && i == 5) {
            x[5] = fma((0 - fma(u[1], y[1], fma(u[3], y[3], -b[5]))) - fma(u[2], y[2], u[4] * y[4]),
                       r, -((r * u[0]) * y[0]));
        }
    }
    return x;
}

row solve_looped(worker who, const matrix& lu, row x, std::uintptr_t address) {
    const auto sum = [&](size_t i, size_t first, size_t end) {
        const terms p{&lu[i][first], &x[first], end - first};
        const std::uintptr_t at = address + 4 * first;
        if (!who.packed) return strided_sum(who.build, p, {{2, 2}});
        if (who.build == 6) return peeled_sum(p, {quad, {8, 8}}, at, 32);
        return who.build == 5 ? peeled_sum(p, {{16, 16}}, at, 32) : peeled_sum(p, {{8, 8}}, at, 16);
    };
    const size_t n = x.size();
    for (size_t i = 1; i < n; ++i) x[i] -= sum(i, 0, i);
    x[n - 1] /= lu[n - 1][n - 1];
    for (size_t i = n - 1; i-- > 0;) x[i] = (x[i] - sum(i, i + 1, n)) / lu[i][i];
    return x;
}

}  // namespace

matrix product(worker who, const matrix& left, const matrix& right) {
    const size_t height = left.size();
    const size_t depth = right.size();
    const size_t width = right[0].size();
    const bool is_square = is_unrolled(depth) && height == depth && width == depth;

    matrix result(height, row(width));
    for (size_t j = 0; j < width; ++j) {
        row column(depth);
        for (size_t k = 0; k < depth; ++k) column[k] = right[k][j];
        for (size_t i = 0; i < height; ++i) {
            const terms p{left[i].data(), column.data(), depth};
            result[i][j] = is_square ? square_element(who, p, j)
                                     : general_element(who, p, place_of(i, height, 4));
        }
    }
    return result;
}

row vector_product(worker who, const matrix& left, const row& right, std::uintptr_t right_address) {
    row result(left.size());
    for (size_t i = 0; i < left.size(); ++i) {
        const terms p{left[i].data(), right.data(), right.size()};
        if (is_unrolled(p.count) && left.size() == p.count) {
            result[i] = who.build == 6                 ? fused_square(p)
                        : who.build == 5 && who.packed ? dot_of_four(p)
                                                       : left_to_right(p);
        } else {
            result[i] = who.packed ? packed_row(who.build, p, i, left.size(), right_address)
                                   : strided_sum(who.build, p, {});
        }
    }
    return result;
}

decomposition decompose(worker who, matrix source) {
    const size_t n = source.size();
    decomposition result{.pivot_index = std::vector<std::int32_t>(n), .factors = matrix(n)};
    std::vector<std::int32_t>& index = result.pivot_index;
    std::iota(index.begin(), index.end(), 0);
    const auto at = [&](size_t position) -> row& { return source[size_t(index[position])]; };

    for (size_t k = 0; k < n; ++k) {
        size_t best = k;
        for (size_t i = k + 1; i < n; ++i) {
            if (std::fabs(at(i)[k]) > std::fabs(at(best)[k])) best = i;
        }
        const float pivot = at(best)[k];
        result.singular =
            is_unrolled(n) ? std::fabs(pivot) < 0x1p-125f : std::fabs(pivot) <= 0x1p-23f;
        if (is_unrolled(n) || !result.singular) std::swap(index[k], index[best]);
        if (result.singular) break;

        result.factors[size_t(index[k])] = at(k);
        for (size_t i = k + 1; i < n; ++i) {
            float* const below = at(i).data();
            const float* const above = at(k).data();
            below[k] = is_unrolled(n) && k == n - 2 ? below[k] / pivot : below[k] * (1 / pivot);
            for (size_t j = k + 1; j < n; ++j)
                below[j] = less_product(who, below[j], above[j], below[k]);
        }
    }
    if (!is_unrolled(n)) result.factors = source;
    return result;
}

row solve(worker who, const decomposition& lu, const row& right_side,
          std::uintptr_t solution_address) {
    matrix rows;
    row b;
    for (const std::int32_t index : lu.pivot_index) {
        rows.push_back(lu.factors[size_t(index)]);
        b.push_back(right_side[size_t(index)]);
    }
    return is_unrolled(b.size()) ? solve_unrolled(who, rows, b)
                                 : solve_looped(who, rows, b, solution_address);
}

}  // namespace zeq::model
