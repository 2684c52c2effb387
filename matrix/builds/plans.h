// All that tells the six builds apart. Callers rely on the last bits of a build's results, so none
// of the orders is a matter of tuning.
#pragma once

#include "matrix/kernels/back_substitution.h"
#include "matrix/kernels/decomposition.h"
#include "matrix/kernels/product.h"
#include "matrix/kernels/vector_product.h"

namespace zeq {
namespace {

struct transpose_plan {
    int band_rows = 32;
    bool may_bypass_caches = false;
};

struct build_plan {
    packed_product_plan packed_product;
    strided_product_plan strided_product = {};
    packed_vector_product_plan packed_vector_product;
    strided_vector_product_plan strided_vector_product = {};
    transpose_plan transpose = {};
    decomposition_plan decomposition;
    substitution_plan packed_substitution;
    substitution_plan strided_substitution;
};

inline constexpr sum_order running{};
inline constexpr sum_order even_odd{.sets = 2};
inline constexpr sum_order two_sets_of_4{.lanes = 4, .sets = 2};
inline constexpr sum_order two_sets_of_8{.lanes = 8, .sets = 2};
inline constexpr sum_order four_sets_of_8{.lanes = 8, .sets = 4, .narrow_lanes = 8};

// Grouped rows keep one set of lanes each. Leftover rows take steps of twice the length, and the
// first of one or two keeps two sets.
constexpr row_orders rows_in_lanes(int lanes) {
    const sum_order two_sets{.lanes = lanes, .sets = 2};
    const sum_order one_set{.lanes = lanes, .step = 2 * lanes};
    return {.grouped = {.lanes = lanes},
            .single = two_sets,
            .first_of_two = two_sets,
            .second_of_two = one_set,
            .each_of_three = one_set};
}

// The sixth build: a single leftover row keeps four sets, the first of two keeps two, and only the
// other leftover rows fuse. Two or three of them end with a stage of `narrow_lanes`.
constexpr row_orders fusing_rows(sum_order grouped, int narrow_lanes) {
    const sum_order one_set{.lanes = 8, .step = 16, .fused = true, .narrow_lanes = narrow_lanes};
    return {.grouped = grouped,
            .single = four_sets_of_8,
            .first_of_two = {.lanes = 8, .sets = 2, .narrow_lanes = narrow_lanes},
            .second_of_two = one_set,
            .each_of_three = one_set};
}

inline constexpr build_plan k1_plan{
    .packed_product = {.register_lanes = 4,
                       .rows = {.grouped = running,
                                .single = even_odd,
                                .first_of_two = even_odd,
                                .second_of_two = even_odd,
                                .each_of_three = running}},
    .packed_vector_product = {.rows = rows_in_lanes(4), .boundary_bytes = 16},
    .transpose = {.band_rows = 64, .may_bypass_caches = true},
    .decomposition = {.register_lanes = 4},
    .packed_substitution = {.sums = two_sets_of_4, .boundary_bytes = 16},
    .strided_substitution = {.sums = even_odd},
};

inline constexpr build_plan k2_plan = [] {
    build_plan plan = k1_plan;
    plan.transpose = {};
    return plan;
}();

inline constexpr build_plan k3_plan = k2_plan;

inline constexpr build_plan k4_plan = [] {
    build_plan plan = k3_plan;
    plan.packed_product.rows = rows_in_lanes(4);
    plan.strided_vector_product.rows = two_sets_of_4;
    plan.strided_substitution.sums = two_sets_of_4;
    return plan;
}();

inline constexpr build_plan k5_plan{
    .packed_product = {.register_lanes = 8,
                       .fifth_of_five = square_order::four_in_pairs,
                       .rows = rows_in_lanes(8)},
    .packed_vector_product = {.square = square_order::four_in_pairs,
                              .rows = rows_in_lanes(8),
                              .boundary_bytes = 32,
                              .lead_in_from_width = {351, 437, 522, 607, 693}},
    .strided_vector_product = {.rows = two_sets_of_8},
    .decomposition = {.register_lanes = 8},
    .packed_substitution = {.sums = two_sets_of_8, .boundary_bytes = 32},
    .strided_substitution = {.sums = two_sets_of_8},
};

inline constexpr build_plan k6_plan{
    .packed_product = {.register_lanes = 8,
                       .square = square_order::fused_onto_second,
                       .fifth_of_five = square_order::fused_onto_first,
                       .rows = fusing_rows({.lanes = 8}, 4)},
    .strided_product = {.square = square_order::fused_two_chains, .fuses_odd_term = true},
    .packed_vector_product = {.square = square_order::fused_two_chains,
                              .rows = fusing_rows({.lanes = 8, .narrow_lanes = 4}, 8),
                              .boundary_bytes = 32},
    .strided_vector_product = {.square = square_order::fused_two_chains, .rows = four_sets_of_8},
    .decomposition = {.register_lanes = 8, .fused = true, .index_lanes = 8},
    .packed_substitution = {.sums = four_sets_of_8, .boundary_bytes = 32, .fuses_unrolled = true},
    .strided_substitution = {.sums = four_sets_of_8, .fuses_unrolled = true},
};

}  // namespace
}  // namespace zeq
