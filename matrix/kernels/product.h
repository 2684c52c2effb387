// The product of two matrices. A register holds neighbouring columns of the result, so that every
// order runs at full width without gathering a column of the right operand.
#pragma once

#include "matrix/kernels/square_sum.h"
#include "matrix/kernels/sum.h"

namespace zeq {
namespace {

struct packed_product_plan {
    int register_lanes;
    square_order square = square_order::left_to_right;
    square_order fifth_of_five = square;  // the last column of a 5 x 5 result
    row_orders rows;
};

// Every element outside the unrolled sizes is a running sum.
struct strided_product_plan {
    square_order square = square_order::left_to_right;
    bool fuses_odd_term = false;  // the last of an odd number of terms
};

template <class Spacing>
struct product_operands {
    source_matrix<Spacing> left;   // height x depth
    source_matrix<Spacing> right;  // depth x width
    target_matrix<Spacing> result;
    isize height;
    isize depth;
    isize width;
};

// Spare lanes repeat the last column, so that they raise no exception of their own.
template <int Columns, class Spacing>
f32x4 load_columns(source_vector<Spacing> row) {
    if constexpr (Columns == 4) {
        return load<f32x4>(row, 0);
    } else {
        return f32x4{row[0], row[smaller(1, Columns - 1)], row[Columns - 1], row[Columns - 1]};
    }
}

template <int Columns, class Spacing>
void store_columns(target_vector<Spacing> row, f32x4 values) {
    if constexpr (Columns == 4 && is_packed<Spacing>) {
        store(row, 0, values);
    } else {
        ZEQ_UNROLL
        for (int column = 0; column < Columns; ++column) store<float>(row, column, values[column]);
    }
}

template <square_order Order, int Size, int Columns, class Spacing>
void multiply_square_columns(const product_operands<Spacing>& operands, isize first_column) {
    square_terms<f32x4, Size> terms;
    ZEQ_UNROLL
    for (int term = 0; term < Size; ++term) {
        terms.right[term] = load_columns<Columns>(operands.right.row(term).from(first_column));
    }
    ZEQ_UNROLL
    for (int row = 0; row < Size; ++row) {
        ZEQ_UNROLL
        for (int term = 0; term < Size; ++term) {
            terms.left[term] = broadcast<4>(operands.left(row, term));
        }
        store_columns<Columns>(operands.result.row(row).from(first_column),
                               terms.template sum<Order>());
    }
}

template <square_order Order, square_order FifthOfFive, int Size, class Spacing>
ZEQ_KERNEL void multiply_square(const product_operands<Spacing>& given) {
    const product_operands<Spacing> operands = given;
    multiply_square_columns<Order, Size, smaller(Size, 4)>(operands, 0);
    if constexpr (Size == 5) multiply_square_columns<FifthOfFive, Size, 1>(operands, 4);
    if constexpr (Size == 6) multiply_square_columns<Order, Size, 2>(operands, 4);
}

inline constexpr int tile_rows = 4;
// Registers across a tile. Its sums must leave room for the factors, and 32-bit code has only
// eight registers.
inline constexpr int tile_strips = sizeof(void*) == 8 ? 2 : 1;

// The products for a tile of the result: `Rows` rows of `tile_strips` strips of `Lanes` columns.
// The lanes of an order are whole tiles here, summed one after the other.
template <int Rows, int Lanes>
struct tile_terms {
    using strip = floats<Lanes>;
    using sums = bundle<bundle<strip, tile_strips>, Rows>;

    source_matrix<packed> left;  // from the tile's first row
    source_matrix<packed> right;
    bundle<isize, tile_strips> first_columns;

    template <bool Fused>
    void add_term(isize term, sums& totals) const {
        bundle<strip, tile_strips> factors;
        ZEQ_UNROLL
        for (int i = 0; i < tile_strips; ++i) {
            factors[i] = load<strip>(right.row(term), first_columns[i]);
        }
        ZEQ_UNROLL
        for (int row = 0; row < Rows; ++row) {
            const strip weight = broadcast<Lanes>(left(row, term));
            ZEQ_UNROLL
            for (int i = 0; i < tile_strips; ++i) {
                totals[row][i] = plus_product<Fused>(totals[row][i], weight, factors[i]);
            }
        }
    }

    void add_in_turn(isize first, isize end, sums& totals) const {
        for (isize term = first; term < end; ++term) add_term<false>(term, totals);
    }

    template <sum_order Order>
    void add_in_lanes(isize first, isize end, sums& totals) const {
        constexpr int runs = Order.runs();
        bundle<sums, Order.lanes> lanes;
        bundle<sums, Order.sets> sets{totals};
        for (int lane = 0; lane < Order.lanes; ++lane) {
            for (isize step = first + lane; step < end; step += Order.step) {
                ZEQ_UNROLL
                for (int run = 0; run < runs; ++run) {
                    add_term<Order.fused>(step + Order.start_of_run(run), sets[run % Order.sets]);
                }
            }
            lanes[lane] = join(sets);
            sets = {};
        }
        for (int half = Order.lanes / 2; half > 0; half /= 2) {
            for (int lane = 0; lane < half; ++lane) lanes[lane] = lanes[lane] + lanes[lane + half];
        }
        totals = lanes[0];
    }
};

// The result must be at least `Lanes` wide. A strip that would reach past its edge is moved back,
// and forms a few elements a second time.
template <sum_order Order, int Rows, int Lanes>
ZEQ_KERNEL void multiply_rows(const product_operands<packed>& operands, isize first_row) {
    tile_terms<Rows, Lanes> terms{operands.left.from(first_row, 0), operands.right, {}};
    const target_matrix<packed> result = operands.result.from(first_row, 0);

    for (isize column = 0; column < operands.width; column += isize{tile_strips} * Lanes) {
        ZEQ_UNROLL
        for (isize i = 0; i < tile_strips; ++i) {
            terms.first_columns[i] = smaller(column + i * Lanes, operands.width - Lanes);
        }
        const auto tile = sum_terms<Order>(terms, operands.depth);
        ZEQ_UNROLL
        for (int row = 0; row < Rows; ++row) {
            ZEQ_UNROLL
            for (int i = 0; i < tile_strips; ++i) {
                store(result.row(row), terms.first_columns[i], tile[row][i]);
            }
        }
    }
}

// Out of line, so that an unrolled square reaches its kernel without saving registers for this.
template <row_orders Orders, int Lanes>
[[gnu::noinline]] void multiply_in_tiles(const product_operands<packed>& operands) {
    if constexpr (Lanes > 1) {
        if (operands.width < Lanes) return multiply_in_tiles<Orders, narrower(Lanes)>(operands);
    }
    const isize leftover = operands.height % tile_rows;
    for (isize row = 0; row < operands.height - leftover; row += tile_rows) {
        multiply_rows<Orders.grouped, tile_rows, Lanes>(operands, row);
    }
    for_leftover_rows<Orders>(operands.height, leftover, [&]<sum_order Order, int Rows>(isize row) {
        multiply_rows<Order, Rows, Lanes>(operands, row);
    });
}

template <packed_product_plan Plan>
void multiply_matrices(const product_operands<packed>& operands) {
    if (is_unrolled_square(operands.depth, operands.height, operands.width)) {
        return with_unrolled_size(operands.depth, [&]<int Size>() {
            multiply_square<Plan.square, Plan.fifth_of_five, Size>(operands);
        });
    }
    multiply_in_tiles<Plan.rows, Plan.register_lanes>(operands);
}

template <strided_product_plan Plan>
void multiply_matrices(const product_operands<strided>& operands) {
    const auto [left, right, result, height, depth, width] = operands;
    if (is_unrolled_square(depth, height, width)) {
        return with_unrolled_size(
            depth, [&]<int Size>() { multiply_square<Plan.square, Plan.square, Size>(operands); });
    }
    const isize paired = depth - depth % 2;
    for (isize row = 0; row < height; ++row) {
        for (isize column = 0; column < width; ++column) {
            float sum =
                dot_products<sum_order{}, 1>(left.from(row, 0), right.column(column), paired)[0];
            if (paired < depth) {
                sum = plus_product<Plan.fuses_odd_term>(sum, left(row, paired),
                                                        right(paired, column));
            }
            store(result.row(row), column, sum);
        }
    }
}

}  // namespace
}  // namespace zeq
