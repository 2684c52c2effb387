// The orders in which a sum of products of any length is formed. An order decides the last bits of
// the result, so each one is part of a build's behaviour.
#pragma once

#include "matrix/kernels/operands.h"

namespace zeq {
namespace {

// A sum starts from +0 and takes its terms in four stages, each of which may be empty:
//  - the lead-in, one at a time;
//  - whole steps, dealt in runs of `lanes` terms to `sets` sets of partial sums in turn, the very
//    first of which starts from the sum so far; then the sets are joined and the lanes folded;
//  - the same again with a single set of `narrow_lanes`;
//  - the rest, one at a time.
// The default has no lanes, and so is the plain running sum.
struct sum_order {
    int lanes = 1;
    int sets = 1;
    int step = lanes * sets;  // terms
    bool fused = false;       // the whole steps fuse, and take their last run first
    int narrow_lanes = 0;

    [[nodiscard]] constexpr int runs() const { return step / lanes; }
    [[nodiscard]] constexpr int start_of_run(int run) const {
        return (fused ? runs() - 1 - run : run) * lanes;
    }
};

// The orders of the rows of a result, which go in groups. Up to three rows may be left over.
struct row_orders {
    sum_order grouped;
    sum_order single;
    sum_order first_of_two;
    sum_order second_of_two;
    sum_order each_of_three;
};

inline constexpr int most_leftover_rows = 3;

// Calls `body<Order, Rows>(first_row)` for the last `count` rows of a result of `height` rows.
template <row_orders Orders, class Body>
void for_leftover_rows(isize height, isize count, const Body& body) {
    if (count == 1) {
        body.template operator()<Orders.single, 1>(height - 1);
    } else if (count == 2) {
        body.template operator()<Orders.first_of_two, 1>(height - 2);
        body.template operator()<Orders.second_of_two, 1>(height - 1);
    } else if (count == 3) {
        body.template operator()<Orders.each_of_three, 3>(height - 3);
    }
}

template <class Value, int Sets>
Value join(const bundle<Value, Sets>& sets) {
    if constexpr (Sets == 4) {
        return (sets[0] + sets[1]) + (sets[2] + sets[3]);
    } else if constexpr (Sets == 2) {
        return sets[0] + sets[1];
    } else {
        return sets[0];
    }
}

// Adds as many whole steps as fit, and returns the position of the first term after them.
template <sum_order Order, class Terms>
isize add_whole_steps(const Terms& terms, isize first, isize count, typename Terms::sums& sums) {
    if (count - first < Order.step) return first;
    const isize end = count - (count - first) % Order.step;
    terms.template add_in_lanes<Order>(first, end, sums);
    return end;
}

// Forms several sums of `count` terms each, all in the same order.
template <sum_order Order, class Terms>
typename Terms::sums sum_terms(const Terms& terms, isize count, isize lead_in = 0) {
    typename Terms::sums sums{};
    terms.add_in_turn(0, lead_in, sums);
    isize next = lead_in;
    if constexpr (Order.step > 1) next = add_whole_steps<Order>(terms, next, count, sums);
    if constexpr (Order.narrow_lanes > 0) {
        next = add_whole_steps<sum_order{.lanes = Order.narrow_lanes}>(terms, next, count, sums);
    }
    terms.add_in_turn(next, count, sums);
    return sums;
}

// The products of `Rows` rows with one vector. The lanes of an order are the lanes of a register,
// and each load of the vector serves all rows.
template <int Rows, class Matrix, class Vector>
struct dot_terms {
    using sums = bundle<float, Rows>;

    Matrix matrix;
    Vector vector;

    void add_in_turn(isize first, isize end, sums& totals) const {
        for (isize column = first; column < end; ++column) {
            const float factor = vector[column];
            ZEQ_UNROLL
            for (int row = 0; row < Rows; ++row) totals[row] += matrix(row, column) * factor;
        }
    }

    template <sum_order Order>
    void add_in_lanes(isize first, isize end, sums& totals) const {
        constexpr int runs = Order.runs();
        using lanes = floats<Order.lanes>;
        bundle<bundle<lanes, Order.sets>, Rows> partial{};
        ZEQ_UNROLL
        for (int row = 0; row < Rows; ++row) partial[row][0] = lanes{totals[row]};

        for (isize step = first; step < end; step += Order.step) {
            ZEQ_UNROLL
            for (int run = 0; run < runs; ++run) {
                const isize column = step + Order.start_of_run(run);
                const auto factors = load<lanes>(vector, column);
                ZEQ_UNROLL
                for (int row = 0; row < Rows; ++row) {
                    lanes& set = partial[row][run % Order.sets];
                    set = plus_product<Order.fused>(set, load<lanes>(matrix.row(row), column),
                                                    factors);
                }
            }
        }

        ZEQ_UNROLL
        for (int row = 0; row < Rows; ++row) totals[row] = fold(join(partial[row]));
    }
};

// The first `Rows` rows of `matrix` times `vector`, over `count` columns.
template <sum_order Order, int Rows, class Matrix, class Vector>
bundle<float, Rows> dot_products(Matrix matrix, Vector vector, isize count, isize lead_in = 0) {
    return sum_terms<Order>(dot_terms<Rows, Matrix, Vector>{matrix, vector}, count, lead_in);
}

}  // namespace
}  // namespace zeq
