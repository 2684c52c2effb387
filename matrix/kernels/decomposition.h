// LU decomposition with row pivoting. Rows never move: a position in the order of the pivots leads
// to its row through the caller's index.
#pragma once

#include <oq_vsk.h>

#include "matrix/kernels/operands.h"

namespace zeq {
namespace {

struct decomposition_plan {
    int register_lanes;
    bool fused = false;
    int index_lanes = 4;  // entries of the pivot index that one store fills
};

template <class Spacing>
struct decomposition_operands {
    source_matrix<Spacing> source;
    target_vector<packed> pivot_index;
    target_matrix<Spacing> factors;
    isize size;
};

// A NaN pivot passes both tests.
inline constexpr float unrolled_singular_below = 0x1p-125f;
inline constexpr float looped_singular_up_to = 0x1p-23f;

struct pivot_choice {
    isize position;
    float magnitude;
    float value;  // kept, so that dividing by it need not wait for the store that wrote it
};

// Each row -= pivot_row * its multiplier, from `first` to before `end`; returns the new elements at
// `first`, which the search for the next pivot wants before their stores are done. Each load of the
// pivot row serves all rows. Vectors are counted from the end, so that a step loads just the
// vectors that the step before has stored: a load that straddles two recent stores would stall.
template <bool Fused, int Lanes, int Rows, class Row>
bundle<float, Rows> subtract_multiples(const bundle<Row, Rows>& rows, Row pivot_row,
                                       const bundle<float, Rows>& multipliers, isize first,
                                       isize end) {
    using lanes = floats<Lanes>;
    bundle<lanes, Rows> factors;
    bundle<lanes, Rows> updated{};
    ZEQ_UNROLL
    for (int i = 0; i < Rows; ++i) factors[i] = broadcast<Lanes>(multipliers[i]);
    while (end - first >= Lanes) {
        end -= Lanes;
        const lanes pivot = load<lanes>(pivot_row, end);
        ZEQ_UNROLL
        for (int i = 0; i < Rows; ++i) {
            updated[i] = minus_product<Fused>(load<lanes>(rows[i], end), pivot, factors[i]);
            store(rows[i], end, updated[i]);
        }
    }
    if constexpr (Lanes > 1) {
        if (end > first) {
            return subtract_multiples<Fused, narrower(Lanes)>(rows, pivot_row, multipliers, first,
                                                              end);
        }
    }
    bundle<float, Rows> at_first;
    ZEQ_UNROLL
    for (int i = 0; i < Rows; ++i) at_first[i] = first_lane(updated[i]);
    return at_first;
}

// Rows below a pivot that are reduced together.
inline constexpr int reduced_together = 4;

// A matrix under elimination.
template <decomposition_plan Plan, class Spacing>
struct elimination {
    target_matrix<Spacing> matrix;
    target_vector<packed> index;
    isize size;

    [[nodiscard]] i32 row_number(isize position) const { return load<i32>(index, position); }
    [[nodiscard]] target_vector<Spacing> row_at(isize position) const {
        return matrix.row(row_number(position));
    }

    // With vector stores between a lead-in to their alignment and the last few entries.
    void start_in_natural_order() const {
        constexpr int lanes = Plan.index_lanes;
        using run = words<lanes>;
        const auto store_each = [&](isize first, isize end) {
            for (isize position = first; position < end; ++position) {
                store(index, position, static_cast<i32>(position));
            }
        };
        const isize lead_in = lead_in_to(sizeof(run), index, size, lanes);
        store_each(0, lead_in);

        run positions;
        ZEQ_UNROLL
        for (int lane = 0; lane < lanes; ++lane) positions[lane] = static_cast<u32>(lead_in + lane);
        isize position = lead_in;
        for (; size - position >= lanes; position += lanes) {
            store(index, position, positions);
            positions += lanes;
        }
        store_each(position, size);
    }

    // The first of the largest magnitudes. A NaN neither wins nor, standing first, loses.
    [[nodiscard]] pivot_choice find_pivot(isize step) const {
        const float first = row_at(step)[step];
        pivot_choice best{step, __builtin_fabsf(first), first};
        for (isize position = step + 1; position < size; ++position) {
            consider(best, position, row_at(position)[step]);
        }
        return best;
    }

    static void consider(pivot_choice& best, isize position, float candidate) {
        const float magnitude = __builtin_fabsf(candidate);
        if (magnitude > best.magnitude) best = {position, magnitude, candidate};
    }

    // Returns the row that now stands at `step`.
    [[nodiscard]] target_vector<Spacing> exchange(isize step, isize position) const {
        const i32 displaced = row_number(step);
        const i32 pivot_row = row_number(position);
        store(index, step, pivot_row);
        store(index, position, displaced);
        return matrix.row(pivot_row);
    }

    // Every element below and right of the pivot takes one update, so the order of the rows is
    // not seen. The rows go in the order of the pivots all the same, so that the search for the
    // next pivot can follow them when asked to: it then returns `find_pivot(step + 1)`.
    template <bool SearchNext>
    pivot_choice eliminate_below(isize step, target_vector<Spacing> pivot_row, float pivot) const {
        const float reciprocal = 1.0f / pivot;
        pivot_choice next{step + 1, 0.0f, 0.0f};
        isize position = step + 1;
        for (; size - position >= reduced_together; position += reduced_together) {
            reduce_rows<SearchNext, reduced_together>(position, pivot_row, step, reciprocal, next);
        }
        for (; position < size; ++position) {
            reduce_rows<SearchNext, 1>(position, pivot_row, step, reciprocal, next);
        }
        return next;
    }

    template <bool SearchNext, int Rows>
    void reduce_rows(isize first_position, target_vector<Spacing> pivot_row, isize step,
                     float reciprocal, pivot_choice& next) const {
        bundle<target_vector<Spacing>, Rows> rows;
        bundle<float, Rows> multipliers;
        ZEQ_UNROLL
        for (int i = 0; i < Rows; ++i) {
            rows[i] = row_at(first_position + i);
            multipliers[i] = rows[i][step] * reciprocal;
        }
        const bundle<float, Rows> candidates = reduce(rows, pivot_row, step, multipliers);
        if constexpr (!SearchNext) return;

        ZEQ_UNROLL
        for (int i = 0; i < Rows; ++i) {
            const isize position = first_position + i;
            const float candidate = candidates[i];
            if (position == step + 1) {
                next = {position, __builtin_fabsf(candidate), candidate};
            } else {
                consider(next, position, candidate);
            }
        }
    }

    // Returns the new elements of the column after the pivot's.
    template <int Rows>
    bundle<float, Rows> reduce(const bundle<target_vector<Spacing>, Rows>& rows,
                               target_vector<Spacing> pivot_row, isize step,
                               const bundle<float, Rows>& multipliers) const {
        constexpr int lanes = is_packed<Spacing> ? Plan.register_lanes : 1;
        ZEQ_UNROLL
        for (int i = 0; i < Rows; ++i) store(rows[i], step, multipliers[i]);
        return subtract_multiples<Plan.fused, lanes>(rows, pivot_row, multipliers, step + 1, size);
    }
};

template <class Source, class Target>
void copy_elements(Source source, Target target, isize first, isize end) {
    for (isize i = first; i < end; ++i) store(target, i, load<u32>(source, i));
}

// Whole vectors from the end, then narrower ones.
template <int Lanes, class Spacing>
isize copy_vectors(source_vector<Spacing> source, target_vector<Spacing> target, isize end) {
    for (; end >= Lanes; end -= Lanes) {
        store(target, end - Lanes, load<floats<Lanes>>(source, end - Lanes));
    }
    if constexpr (Lanes > 1) return copy_vectors<narrower(Lanes)>(source, target, end);
    return end;
}

// Acts like a copy in rising order, also where the two rows overlap.
template <int Lanes, class Spacing>
void copy_row(source_vector<Spacing> source, target_vector<Spacing> target, isize size) {
    isize end = size;
    if constexpr (is_packed<Spacing>) {
        const bool are_apart = source.from(size).address() <= target.address() ||
                               target.from(size).address() <= source.address();
        if (are_apart) end = copy_vectors<Lanes>(source, target, end);
    }
    copy_elements(source, target, 0, end);
}

// Any size, in the destination. A failure leaves the steps before it applied.
template <decomposition_plan Plan, class Spacing>
ZEQ_KERNEL vskStatus decompose_looped(const decomposition_operands<Spacing>& operands) {
    const auto [source, pivot_index, factors, size] = operands;
    for (isize row = 0; row < size; ++row) {
        copy_row<Plan.register_lanes>(source.row(row), factors.row(row), size);
    }
    const elimination<Plan, Spacing> work{factors, pivot_index, size};
    work.start_in_natural_order();

    pivot_choice pivot = work.find_pivot(0);
    for (isize step = 0;; ++step) {
        if (pivot.magnitude <= looped_singular_up_to) return vsk_err_singular;
        if (step == size - 1) return vsk_ok;
        pivot = work.template eliminate_below<true>(step, work.exchange(step, pivot.position),
                                                    pivot.value);
    }
}

// In a private copy, which lets the operands overlap in any way. A row reaches the destination once
// its pivot has passed, and the index records the exchange even of a step that fails.
template <decomposition_plan Plan, int Size, class Spacing>
ZEQ_KERNEL vskStatus decompose_square(const decomposition_operands<Spacing>& given) {
    const decomposition_operands<Spacing> operands = given;
    float cells[Size * Size];
    const elimination<Plan, packed> work{as_matrix(cells, Size * element_bytes),
                                         operands.pivot_index, Size};
    ZEQ_UNROLL
    for (int row = 0; row < Size; ++row) {
        copy_elements(operands.source.row(row), work.matrix.row(row), 0, Size);
    }
    work.start_in_natural_order();

    // Searching apart from the elimination is faster for these few rows.
    ZEQ_UNROLL
    for (int step = 0; step < Size; ++step) {
        const pivot_choice pivot = work.find_pivot(step);
        const target_vector<packed> pivot_row = work.exchange(step, pivot.position);
        if (pivot.magnitude < unrolled_singular_below) return vsk_err_singular;

        copy_elements(pivot_row, operands.factors.row(work.row_number(step)), 0, Size);
        if (step < Size - 2) {
            work.template eliminate_below<false>(step, pivot_row, pivot.value);
        } else if (step == Size - 2) {
            // A single multiplier is divided out directly, and so rounded only once.
            const target_vector<packed> last_row = work.row_at(Size - 1);
            work.reduce(bundle<target_vector<packed>, 1>{last_row}, pivot_row, step,
                        bundle<float, 1>{last_row[step] / pivot_row[step]});
        }
    }
    return vsk_ok;
}

template <decomposition_plan Plan, class Spacing>
vskStatus decompose_unrolled(const decomposition_operands<Spacing>& operands) {
    return with_unrolled_size(operands.size,
                              [&]<int Size>() { return decompose_square<Plan, Size>(operands); });
}

}  // namespace
}  // namespace zeq
