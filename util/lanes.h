// Four numbers at a time, for loops over many cells or points. Every lane rounds as scalar code
// would. For the files built for every processor: the linker keeps one copy of an inline function,
// so files built for AVX or AVX2 include `util/lane_types.h` alone.
#pragma once

#include <emmintrin.h>

#include <bit>

#include "util/lane_types.h"

namespace zeq {

inline float_lanes all_lanes(float value) {
    return _mm_set1_ps(value);
}

// Bit i is set when the comparison held in lane i.
inline u32 lane_bits(int_lanes comparison) {
    return wrap_to<u32>(_mm_movemask_ps(std::bit_cast<float_lanes>(comparison)));
}

// Holds in the first `count` lanes.
inline int_lanes first_lanes(size_t count) {
    return int_lanes{0, 1, 2, 3} < saturate_to<i32>(count);
}

inline i32 lanes_total(int_lanes values) {
    return saturate_to<i32>(i64{values[0]} + values[1] + values[2] + values[3]);
}

inline float_lanes lanes_to_float(int_lanes values) {
    return __builtin_convertvector(values, float_lanes);
}

// Toward zero; a lane that does not fit gives the lowest integer.
inline int_lanes lanes_trunc(float_lanes values) {
    return std::bit_cast<int_lanes>(_mm_cvttps_epi32(values));
}

// These two give `b` where either is NaN.
inline float_lanes lanes_min(float_lanes a, float_lanes b) {
    return _mm_min_ps(a, b);
}

inline float_lanes lanes_max(float_lanes a, float_lanes b) {
    return _mm_max_ps(a, b);
}

inline float_lanes lanes_sqrt(float_lanes values) {
    return _mm_sqrt_ps(values);
}

// Unlike `a < b`, this also holds where either is NaN.
inline int_lanes lanes_not_at_least(float_lanes a, float_lanes b) {
    return std::bit_cast<int_lanes>(_mm_cmpnle_ps(b, a));
}

// `chosen` where `comparison` held, else `other`.
inline float_lanes lanes_select(int_lanes comparison, float_lanes chosen, float_lanes other) {
    const float_lanes where = std::bit_cast<float_lanes>(comparison);
    return _mm_or_ps(_mm_and_ps(where, chosen), _mm_andnot_ps(where, other));
}

// NaN where `comparison` held, else `values`.
inline float_lanes nan_where(int_lanes comparison, float_lanes values) {
    return _mm_or_ps(std::bit_cast<float_lanes>(comparison), values);
}

}  // namespace zeq
