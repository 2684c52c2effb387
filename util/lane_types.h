// The types of four numbers at a time, and their width. For any file to include, those built for
// AVX or AVX2 too: types and constants only, no function whose copy one build could lend another.
#pragma once

#include "base/convert.h"

namespace zeq {

inline constexpr size_t lane_count = 4;
inline constexpr u32 all_lane_bits = (1 << lane_count) - 1;

using float_lanes = float __attribute__((vector_size(lane_count * sizeof(float))));
// A comparison yields these too: -1 where it holds, else 0.
using int_lanes = i32 __attribute__((vector_size(lane_count * sizeof(i32))));
using u32_lanes = u32 __attribute__((vector_size(lane_count * sizeof(u32))));

// Sixteen bytes, as one register holds them.
using byte_lanes = char __attribute__((vector_size(16)));

}  // namespace zeq
