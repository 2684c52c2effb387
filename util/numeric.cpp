/*
 * Looks up values in integer tables and measures how far two fixed-point arrays differ. A lookup
 * first finds the entries around `x`, then blends them in integers; the float shares are just
 * reported to the caller. The signal-to-noise ratio is derived from the mean squared error.
 */
#include "util/numeric.h"

#include <cmath>

namespace zeq {

interpolation_info find_interpolation(std::span<const i32> xs, i32 x) {
    if (x <= xs.front() || xs.size() == 1) return {};
    for (size_t i = 1; x < xs.back() && i < xs.size(); ++i) {
        // A pair that does not rise is passed over, which keeps the width above zero. For `xs` 10,
        // 20, 40 and `x` 25 the search stops at `i` = 2, with shares 0.75 and 0.25.
        if (xs[i] < x || xs[i - 1] >= xs[i]) continue;
        const float width = to_float(i64{xs[i]} - xs[i - 1]);
        return {wrap_to<i32>(i - 1), wrap_to<i32>(i), to_float(i64{xs[i]} - x) / width,
                to_float(i64{x} - xs[i - 1]) / width};
    }
    const auto last = wrap_to<i32>(xs.size() - 1);
    return {last, last, 0, 1};
}

i32 linear_interpolate_i(std::span<const i32> xs, std::span<const i32> ys, i32 x,
                         interpolation_info* info) {
    if (xs.empty()) return 0;
    const interpolation_info found = find_interpolation(xs, x);
    if (info != nullptr) *info = found;

    const auto lower = wrap_to<size_t>(found.lower_index);
    const auto upper = wrap_to<size_t>(found.upper_index);
    if (lower == upper) return ys[lower];
    // The two factors add up to less than 2^32 and an entry is at most 2^31 in size, so the sum
    // fits 64 bits.
    const i64 weighted = (i64{xs[upper]} - x) * ys[lower] + (i64{x} - xs[lower]) * ys[upper];
    return saturate_to<i32>(weighted / (i64{xs[upper]} - xs[lower]));
}

double get_mse(fixed_point_array a, fixed_point_array b) {
    if (a.values.empty()) return 0;
    const float unit_a = std::ldexp(1.0f, -a.fraction_bits);
    const float unit_b = std::ldexp(1.0f, -b.fraction_bits);
    double sum = 0;
    for (size_t i = 0; i < a.values.size(); ++i) {
        // Each side is scaled by its own unit: 256 with 8 fraction bits equals 1024 with 10. `b`
        // must be at least as long as `a`.
        const float error = to_float(a.values[i]) * unit_a - to_float(b.values[i]) * unit_b;
        sum += error * error;
    }
    return sum / static_cast<double>(a.values.size());
}

// `peak` is compared with scaled values, not raw ones: a peak of 1 and a mean squared error of
// 0.0001 give 40 dB.
float get_psnr(fixed_point_array a, fixed_point_array b, u16 peak) {
    constexpr float flawless_db = 999;
    const double mse = get_mse(a, b);
    if (mse == 0) return flawless_db;
    return to_float(10 * std::log10(static_cast<double>(peak) * peak / mse));
}

}  // namespace zeq
