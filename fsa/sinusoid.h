// Measures the half-periods of a roughly sinusoidal signal around zero.
#pragma once

#include <span>

#include "base/convert.h"

namespace zeq {

// Half-periods in samples. One that does not fit the others empties `sum` for good, but leaves
// `count`.
struct half_period_sum {
    float sum = 0;
    u32 count = 0;

    [[nodiscard]] float mean() const { return sum / to_float(count); }
};

struct half_periods {
    half_period_sum rising;   // trough to peak
    half_period_sum falling;  // peak to trough
};

struct sinusoid_search {
    i32 amplitude;           // a swing must exceed twice this
    float expected_samples;  // about one period; above half the signal, a lone swing counts too
    u32 spread_divisor;      // like extrema may differ by their two swings over this
    float tolerance;         // of a half-period against those before it
    bool hysteresis;         // ignores turns near zero
};

half_periods estimate_sinusoid(std::span<const i32> signal, const sinusoid_search& search);

// Where between its neighbours the extremum `value` at `index` really lies.
float calculate_peak_position(size_t index, i32 value, i32 next, i32 previous);

}  // namespace zeq
