// Solves a system from its LU factors: forward through L, then backward through U.
#pragma once

#include "matrix/kernels/sum.h"

namespace zeq {
namespace {

struct substitution_plan {
    sum_order sums;
    int boundary_bytes = 0;  // of the solution, which a lead-in reaches; 0 for no lead-in
    bool fuses_unrolled = false;
};

template <class Spacing>
struct substitution_operands {
    source_matrix<Spacing> factors;
    source_vector<packed> pivot_index;
    source_vector<Spacing> right_side;
    target_vector<Spacing> solution;
    isize size;

    // Both take the position of an equation in the order of the pivots.
    [[nodiscard]] source_matrix<Spacing> factors_from(isize position, isize column) const {
        return factors.from(load<i32>(pivot_index, position), column);
    }
    [[nodiscard]] float right_side_at(isize position) const {
        return right_side[load<i32>(pivot_index, position)];
    }
};

// The unrolled sizes subtract their products one at a time, each pass in an order of its own.
template <bool Fused, int Size, class Spacing>
struct square_system {
    bundle<source_vector<Spacing>, Size> lu;  // the rows in the order of the pivots
    bundle<float, Size> b;                    // the right side, likewise
    bundle<float, Size> y;                    // L y = b
    bundle<float, Size> x;                    // U x = y

    [[nodiscard]] float subtract(float value, int row, const bundle<float, Size>& known, int first,
                                 int end) const {
        ZEQ_UNROLL
        for (int column = first; column < end; ++column) {
            value = minus_product<Fused>(value, lu[row][column], known[column]);
        }
        return value;
    }

    // The first column comes last.
    [[nodiscard]] float forward(int row) const {
        if (row == 0) return b[0];
        return subtract(subtract(b[row], row, y, 1, row), row, y, 0, 1);
    }

    // The last column comes first, except in size 3.
    [[nodiscard]] float backward(int row) const {
        if constexpr (Fused && Size == 4) {
            if (row == 0) return regrouped(0);
        } else if constexpr (Fused && Size == 6) {
            if (row == 0) return regrouped_first_of_six();
            if (row == 2) return regrouped(2);
            if (row == 5) return regrouped_last_of_six();
        }
        if (Size == 3 || row == Size - 1) {
            return subtract(y[row], row, x, row + 1, Size) / lu[row][row];
        }
        const float without_last = subtract(y[row], row, x, Size - 1, Size);
        return subtract(without_last, row, x, row + 1, Size - 1) / lu[row][row];
    }

    // With fusing, a few unknowns multiply by the reciprocal of their pivot, and keep one product
    // out of the chain until the last operation. This one has three unknowns after it.
    [[nodiscard]] float regrouped(int row) const {
        const source_vector<Spacing> u = lu[row];
        const float reciprocal = 1.0f / u[row];
        const float excess = fused(u[row + 3], x[row + 3], fused(u[row + 1], x[row + 1], -y[row]));
        return fused(-reciprocal, excess, -(x[row + 2] * (reciprocal * u[row + 2])));
    }

    [[nodiscard]] float regrouped_first_of_six() const {
        const source_vector<Spacing> u = lu[0];
        const float reciprocal = 1.0f / u[0];
        const float rest =
            (0.0f - fused(u[5], x[5], fused(u[2], x[2], -y[0]))) - fused(u[3], x[3], u[1] * x[1]);
        return fused(reciprocal, rest, -(x[4] * (reciprocal * u[4])));
    }

    // Takes the place of the last forward value too.
    [[nodiscard]] float regrouped_last_of_six() const {
        const source_vector<Spacing> l = lu[5];
        const float reciprocal = 1.0f / l[5];
        const float rest =
            (0.0f - fused(l[1], y[1], fused(l[3], y[3], -b[5]))) - fused(l[2], y[2], l[4] * y[4]);
        return fused(rest, reciprocal, -((reciprocal * l[0]) * y[0]));
    }
};

template <bool Fused, int Size, class Spacing>
ZEQ_KERNEL void substitute_square(const substitution_operands<Spacing>& operands) {
    square_system<Fused, Size, Spacing> system{};
    ZEQ_UNROLL
    for (int row = 0; row < Size; ++row) {
        system.lu[row] = operands.factors_from(row, 0).first_row;
        system.b[row] = operands.right_side_at(row);
        system.y[row] = system.forward(row);
    }
    ZEQ_UNROLL
    for (int row = Size - 1; row >= 0; --row) system.x[row] = system.backward(row);

    const target_vector<Spacing> solution = operands.solution;
    ZEQ_UNROLL
    for (int row = 0; row < Size; ++row) store(solution, row, system.x[row]);
}

// The solution so far, whose newest element is also kept at hand: read back from memory, it would
// wait for the store that has just written it, and every later value waits for it.
template <class Spacing>
struct known_values {
    target_vector<Spacing> values;
    isize newest;  // a position in `values`
    float newest_value;

    float operator[](isize position) const {
        return position == newest ? newest_value : values[position];
    }
};

template <class Value, class Spacing>
Value load(const known_values<Spacing>& known, isize position) {
    return load<Value>(known.values, position);
}

// The other sizes subtract whole sums, and keep the forward values in the solution.
template <substitution_plan Plan, class Spacing>
ZEQ_KERNEL void substitute_looped(const substitution_operands<Spacing>& given) {
    const substitution_operands<Spacing> operands = given;
    const target_vector<Spacing> solution = operands.solution;
    float newest = 0;
    const auto set = [&](isize row, float value) {
        store(solution, row, value);
        newest = value;
    };
    // Over the known values from `first` to before `end`, the newest of which stands at `latest`.
    const auto sum_of_known = [&](isize row, isize first, isize end, isize latest) {
        const known_values<Spacing> known{solution.from(first), latest - first, newest};
        isize lead_in = 0;
        if constexpr (Plan.boundary_bytes > 0) {
            lead_in = lead_in_to(Plan.boundary_bytes, known.values, end - first, Plan.sums.step);
        }
        return dot_products<Plan.sums, 1>(operands.factors_from(row, first), known, end - first,
                                          lead_in)[0];
    };

    const isize last = operands.size - 1;
    set(0, operands.right_side_at(0));
    for (isize row = 1; row <= last; ++row) {
        set(row, operands.right_side_at(row) - sum_of_known(row, 0, row, row - 1));
    }
    for (isize row = last; row >= 0; --row) {
        float rest = row == last ? newest : solution[row];
        if (row < last) rest -= sum_of_known(row, row + 1, operands.size, row + 1);
        set(row, rest / operands.factors_from(row, row)(0, 0));
    }
}

template <substitution_plan Plan, class Spacing>
void substitute(const substitution_operands<Spacing>& operands) {
    if (!is_unrolled_square(operands.size)) return substitute_looped<Plan>(operands);
    with_unrolled_size(operands.size,
                       [&]<int Size>() { substitute_square<Plan.fuses_unrolled, Size>(operands); });
}

}  // namespace
}  // namespace zeq
