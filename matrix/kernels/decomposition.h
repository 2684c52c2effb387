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
};

// row -= pivot_row * multiplier, from `first` to before `end`. Vectors are counted from the end, so
// that a step loads just the vectors that the step before has stored: a load that straddles two
// recent stores would stall.
template <bool Fused, int Lanes, class Row>
void subtract_multiple(Row row, Row pivot_row, float multiplier, isize first, isize end) {
    using lanes = floats<Lanes>;
    while (end - first >= Lanes) {
        end -= Lanes;
        store(row, end,
              minus_product<Fused>(load<lanes>(row, end), load<lanes>(pivot_row, end),
                                   broadcast<Lanes>(multiplier)));
    }
    if constexpr (Lanes > 1) {
        subtract_multiple<Fused, narrower(Lanes)>(row, pivot_row, multiplier, first, end);
    }
}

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

    void start_in_natural_order() const {
        for (i32 position = 0; position < size; ++position) store(index, position, position);
    }

    // The first of the largest magnitudes. A NaN neither wins nor, standing first, loses.
    [[nodiscard]] pivot_choice find_pivot(isize step) const {
        pivot_choice best{step, __builtin_fabsf(row_at(step)[step])};
        for (isize position = step + 1; position < size; ++position) {
            const float magnitude = __builtin_fabsf(row_at(position)[step]);
            if (magnitude > best.magnitude) best = {position, magnitude};
        }
        return best;
    }

    void exchange(isize step, isize position) const {
        const i32 displaced = row_number(step);
        store(index, step, row_number(position));
        store(index, position, displaced);
    }

    void eliminate_below(isize step) const {
        const target_vector<Spacing> pivot_row = row_at(step);
        const float reciprocal = 1.0f / pivot_row[step];
        for (isize position = step + 1; position < size; ++position) {
            const target_vector<Spacing> row = row_at(position);
            reduce_row(row, pivot_row, step, row[step] * reciprocal);
        }
    }

    void reduce_row(target_vector<Spacing> row, target_vector<Spacing> pivot_row, isize step,
                    float multiplier) const {
        constexpr int lanes = is_packed<Spacing> ? Plan.register_lanes : 1;
        store(row, step, multiplier);
        subtract_multiple<Plan.fused, lanes>(row, pivot_row, multiplier, step + 1, size);
    }
};

template <class Source, class Target>
void copy_elements(Source source, Target target, isize first, isize end) {
    for (isize i = first; i < end; ++i) store(target, i, load<u32>(source, i));
}

// Acts like a copy in rising order, also where the two rows overlap.
template <int Lanes, class Spacing>
void copy_row(source_vector<Spacing> source, target_vector<Spacing> target, isize size) {
    isize end = size;
    if constexpr (is_packed<Spacing>) {
        const bool are_apart = source.from(size).address() <= target.address() ||
                               target.from(size).address() <= source.address();
        for (; are_apart && end >= Lanes; end -= Lanes) {
            store(target, end - Lanes, load<floats<Lanes>>(source, end - Lanes));
        }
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

    for (isize step = 0;; ++step) {
        const pivot_choice pivot = work.find_pivot(step);
        if (pivot.magnitude <= looped_singular_up_to) return vsk_err_singular;
        if (step == size - 1) return vsk_ok;
        work.exchange(step, pivot.position);
        work.eliminate_below(step);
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

    ZEQ_UNROLL
    for (int step = 0; step < Size; ++step) {
        const pivot_choice pivot = work.find_pivot(step);
        work.exchange(step, pivot.position);
        if (pivot.magnitude < unrolled_singular_below) return vsk_err_singular;

        const target_vector<packed> pivot_row = work.row_at(step);
        copy_elements(pivot_row, operands.factors.row(work.row_number(step)), 0, Size);
        if (step < Size - 2) {
            work.eliminate_below(step);
        } else if (step == Size - 2) {
            // A single multiplier is divided out directly, and so rounded only once.
            const target_vector<packed> last_row = work.row_at(Size - 1);
            work.reduce_row(last_row, pivot_row, step, last_row[step] / pivot_row[step]);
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
