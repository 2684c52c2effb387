// The orders in which the unrolled sizes add their three to six products. They start from a
// product and not from +0, so a sum of negative zeros stays negative.
#pragma once

#include "matrix/kernels/lanes.h"

namespace zeq {
namespace {

enum class square_order {
    left_to_right,
    four_in_pairs,     // (0 + 1) + (2 + 3), then the others; three terms go left to right
    fused_onto_first,  // the other terms are fused on from left to right
    fused_onto_second,
    fused_two_chains,  // for four and six terms; three and five are fused onto the second
};

template <class Floats, int Size>
struct square_terms {
    bundle<Floats, Size> left;
    bundle<Floats, Size> right;

    template <square_order Order>
    [[nodiscard]] Floats sum() const {
        using enum square_order;
        if constexpr (Order == fused_two_chains && Size == 4) {
            return fuse(1, product(2)) + fuse(0, product(3));
        } else if constexpr (Order == fused_two_chains && Size == 6) {
            return fuse(1, fuse(2, product(4))) + fuse(0, fuse(3, product(5)));
        } else if constexpr (Order == fused_two_chains || Order == fused_onto_second) {
            return add_from<true>(2, fuse(0, product(1)));
        } else if constexpr (Order == fused_onto_first) {
            return add_from<true>(1, product(0));
        } else if constexpr (Order == four_in_pairs && Size >= 4) {
            return add_from<false>(4, (product(0) + product(1)) + (product(2) + product(3)));
        } else {
            return add_from<false>(1, product(0));
        }
    }

    [[nodiscard]] Floats product(int term) const { return left[term] * right[term]; }
    [[nodiscard]] Floats fuse(int term, Floats total) const {
        return fused(left[term], right[term], total);
    }

    template <bool Fused>
    [[nodiscard]] Floats add_from(int first, Floats total) const {
        ZEQ_UNROLL
        for (int term = first; term < Size; ++term) {
            total = plus_product<Fused>(total, left[term], right[term]);
        }
        return total;
    }
};

}  // namespace
}  // namespace zeq
