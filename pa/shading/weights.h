// Table weights: one per characterised lens-shading table, its share in the table that is built.
#pragma once

#include <numeric>
#include <span>

#include "base/convert.h"

namespace zeq {

inline constexpr int weight_bits = 8;

// A whole share. Rounding lets a normalised set miss this sum by a little.
inline constexpr u16 unity_weight = 1 << weight_bits;

inline u32 weight_sum(std::span<const u16> weights) {
    return std::accumulate(weights.begin(), weights.end(), u32{0});
}

}  // namespace zeq
