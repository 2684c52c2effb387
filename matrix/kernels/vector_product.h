// The product of a matrix and a vector.
#pragma once

#include "matrix/kernels/square_sum.h"
#include "matrix/kernels/sum.h"

namespace zeq {
namespace {

// Rows go in blocks of eight. What is left forms one more group, unless it is three rows or fewer.
inline constexpr int block_rows = 8;
// Four, so a remainder of one, two or three rows goes to for_leftover_rows, which does nothing for
// a larger count.
inline constexpr int smallest_group = most_leftover_rows + 1;

struct packed_vector_product_plan {
    square_order square = square_order::left_to_right;
    row_orders rows;
    int boundary_bytes;  // of the vector, which a lead-in reaches
    // The width from which a group of four, five... eight rows has a lead-in at all.
    int lead_in_from_width[block_rows - smallest_group + 1] = {};
};

struct strided_vector_product_plan {
    square_order square = square_order::left_to_right;
    sum_order rows = {};
};

template <class Spacing>
struct vector_product_operands {
    source_matrix<Spacing> matrix;
    source_vector<Spacing> vector;
    target_vector<Spacing> result;
    isize height;
    isize width;
};

// The vector is read once, before the first store, and its terms serve every row. The left terms
// are reloaded for each row, so that the sum adds that row's products in the given order.
template <square_order Order, int Size, class Spacing>
ZEQ_KERNEL void multiply_square(const vector_product_operands<Spacing>& given) {
    const vector_product_operands<Spacing> operands = given;
    square_terms<float, Size> terms;
    ZEQ_UNROLL
    for (int term = 0; term < Size; ++term) terms.right[term] = operands.vector[term];
    ZEQ_UNROLL
    for (int row = 0; row < Size; ++row) {
        ZEQ_UNROLL
        for (int term = 0; term < Size; ++term) terms.left[term] = operands.matrix(row, term);
        store(operands.result, row, terms.template sum<Order>());
    }
}

// Needs a square matrix that with_unrolled_size covers: the width alone picks Size, and the kernel
// then uses it as the number of rows too.
template <square_order Order, class Spacing>
void multiply_unrolled(const vector_product_operands<Spacing>& operands) {
    with_unrolled_size(operands.width, [&]<int Size>() { multiply_square<Order, Size>(operands); });
}

// All the sums are complete before the first one is stored. The first lead_in terms are added one
// at a time without a check against the width, so lead_in must not exceed it.
template <sum_order Order, int Rows, class Spacing>
ZEQ_KERNEL void multiply_rows(const vector_product_operands<Spacing>& operands, isize first_row,
                              isize lead_in) {
    const bundle<float, Rows> sums = dot_products<Order, Rows>(
        operands.matrix.from(first_row, 0), operands.vector, operands.width, lead_in);
    const target_vector<Spacing> result = operands.result.from(first_row);
    ZEQ_UNROLL
    for (int row = 0; row < Rows; ++row) store(result, row, sums[row]);
}

template <packed_vector_product_plan Plan>
void multiply_in_groups(const vector_product_operands<packed>& operands);

template <packed_vector_product_plan Plan>
void multiply_vector(const vector_product_operands<packed>& operands) {
    if (is_unrolled_square(operands.width, operands.height)) {
        return multiply_unrolled<Plan.square>(operands);
    }
    multiply_in_groups<Plan>(operands);
}

// Out of line, so that an unrolled square reaches its kernel without saving registers for this.
template <packed_vector_product_plan Plan>
[[gnu::noinline]] void multiply_in_groups(const vector_product_operands<packed>& operands) {
    // Nothing here depends on the row, so groups with the same step share one lead-in.
    const auto lead_in_for = [&](int step) {
        return lead_in_to(Plan.boundary_bytes, operands.vector, operands.width, step);
    };

    isize row = 0;
    // Leaves at most three rows. A height of 21 goes as 8, 8 and 5 rows with nothing left over; a
    // height of 19 goes as 8 and 8, and the last three go to for_leftover_rows.
    while (operands.height - row >= smallest_group) {
        with_constant<smallest_group, block_rows>(
            smaller(operands.height - row, block_rows), [&]<int Rows>() {
                constexpr sum_order order = Plan.rows.grouped;
                // Groups of four to eight rows use indices 0 to 4. A threshold of 0 admits every
                // width. A lead-in shifts which terms share a lane, so changing a threshold can
                // change the last bits of a result.
                constexpr int from_width = Plan.lead_in_from_width[Rows - smallest_group];
                const isize lead_in = operands.width >= from_width ? lead_in_for(order.step) : 0;
                multiply_rows<order, Rows>(operands, row, lead_in);
                // Advances the outer loop through the captured reference, and must follow the call
                // that uses row as the first row.
                row += Rows;
            });
    }
    // These rows have no width threshold, and each takes its lead-in from the step of its own
    // order, which may differ from that of the groups.
    for_leftover_rows<Plan.rows>(
        operands.height, operands.height - row, [&]<sum_order Order, int Rows>(isize first_row) {
            multiply_rows<Order, Rows>(operands, first_row, lead_in_for(Order.step));
        });
}

template <strided_vector_product_plan Plan>
void multiply_vector(const vector_product_operands<strided>& operands) {
    if (is_unrolled_square(operands.width, operands.height)) {
        return multiply_unrolled<Plan.square>(operands);
    }
    // One row at a time and without a lead-in, so the whole steps of the order start at the first
    // column.
    for (isize row = 0; row < operands.height; ++row) multiply_rows<Plan.rows, 1>(operands, row, 0);
}

}  // namespace
}  // namespace zeq
