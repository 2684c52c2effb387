// Ramps, table interpolation and error measures.
#pragma once

#include <span>

#include "base/convert.h"

namespace zeq {

// 0 up to `start`, 1 from `end` on, linear in between.
inline float fade_in(float x, float start, float end) {
    if (x <= start) return 0;
    return x < end ? (x - start) / (end - start) : 1;
}

// 1 up to `start`, 0 from `end` on.
inline float fade_out(float x, float start, float end) {
    return 1 - fade_in(x, start, end);
}

// A trapezoid.
inline float fade_between(float x, float rise_start, float rise_end, float fall_start,
                          float fall_end) {
    if (x <= rise_start || x < rise_end) return fade_in(x, rise_start, rise_end);
    return fade_out(x, fall_start, fall_end);
}

// The two entries of a table around a value, and their shares.
struct interpolation_info {
    i32 lower_index = 0;
    i32 upper_index = 0;
    float lower_weight = 1;
    float upper_weight = 0;
};

// `xs` ascends and is not empty. Beyond either end, both indices name that end.
interpolation_info find_interpolation(std::span<const i32> xs, i32 x);

// The table's value at `x`, constant beyond its ends and truncated toward zero; 0 for an empty
// table, which leaves `info` as it is.
i32 linear_interpolate_i(std::span<const i32> xs, std::span<const i32> ys, i32 x,
                         interpolation_info* info = nullptr);

struct fixed_point_array {
    std::span<const u16> values;
    u16 fraction_bits = 0;
};

// The mean squared difference of two arrays of one length; 0 when they are empty.
double get_mse(fixed_point_array a, fixed_point_array b);

// The peak signal-to-noise ratio in decibels; 999 when there is no difference.
float get_psnr(fixed_point_array a, fixed_point_array b, u16 peak);

}  // namespace zeq
