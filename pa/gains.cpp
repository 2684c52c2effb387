/*
 * Derives channel gains from a white point and scales them by optional factors, falling back per
 * channel when a factor is unusable.
 */
#include "pa/gains.h"

#include <algorithm>
#include <cmath>

namespace zeq {

std::optional<oq_zeq_color_gains> calculate_wb_gains(float r_per_g, float b_per_g) {
    const bool positive = r_per_g > 0 && b_per_g > 0;
    // A NaN ratio fails these comparisons too.
    if (!positive) return std::nullopt;

    // Ratios of 0.5 for red and 2 for blue make the strongest 2, which gives green 2, red 4 and
    // blue 1.
    const float strongest = std::max({1.0f, r_per_g, b_per_g});
    const oq_zeq_color_gains gains{
        .gr = strongest, .r = strongest / r_per_g, .b = strongest / b_per_g, .gb = strongest};
    if (!std::isfinite(gains.r) || !std::isfinite(gains.b)) return std::nullopt;
    return gains;
}

oq_zeq_color_gains multiplied_gains(const oq_zeq_color_gains& gains, const float* multipliers) {
    if (multipliers == nullptr) return gains;
    // A factor that would make the gain negative or not finite is left out.
    const auto times = [](float gain, float multiplier) {
        const float product = gain * multiplier;
        return std::isfinite(product) && product >= 0 ? product : gain;
    };
    return {times(gains.gr, multipliers[0]), times(gains.r, multipliers[1]),
            times(gains.b, multipliers[2]), times(gains.gb, multipliers[3])};
}

}  // namespace zeq
