/*
 * Chooses a saturation factor from a tuned table over illuminance or, when the tuning has none,
 * from a fixed curve over analog gain. The table lookup works in whole percent and interpolates
 * between the two points around the illuminance. The curve needs the sensor's largest gain, which
 * comes from the characterisation or from an assumed value. The result is written through the
 * caller's reference, which must already hold a sensible default.
 */
#include "pa/saturation.h"

#include <algorithm>

namespace zeq {
namespace {

// The points come in any order; of equal ones the first counts. Constant beyond the table's ends.
i32 percent_at(std::span<const trec_saturation_point> points, u16 lux) {
    constexpr i32 neutral_percent = 100;
    constexpr int fraction_bits = 6;

    const trec_saturation_point* darker = nullptr;
    const trec_saturation_point* brighter = nullptr;
    for (const trec_saturation_point& point : points) {
        if (point.lux <= lux && (darker == nullptr || point.lux > darker->lux)) darker = &point;
        if (point.lux >= lux && (brighter == nullptr || point.lux < brighter->lux))
            brighter = &point;
    }
    if (darker == nullptr)
        return brighter != nullptr ? brighter->saturation_percent : neutral_percent;
    // A point exactly at `lux` is found from both sides, and the strict comparisons pick the same
    // one even among duplicates. Returning here keeps the division below from having a zero
    // divisor.
    if (brighter == nullptr || brighter == darker) return darker->saturation_percent;

    // For 80 % at 100 lux and 100 % at 200 lux, 150 lux gives a fraction of 32 in 64ths and (5120
    // + 32 * 20) >> 6 = 90 %.
    const i32 fraction = ((lux - darker->lux) << fraction_bits) / (brighter->lux - darker->lux);
    const i32 rise = brighter->saturation_percent - darker->saturation_percent;
    return ((darker->saturation_percent << fraction_bits) + fraction * rise) >> fraction_bits;
}

float largest_analog_gain(const oq_cmc_data* cmc) {
    constexpr float assumed_gain = 16;
    const oq_cmc_analog_gain* const gains = cmc != nullptr ? cmc->analog_gain : nullptr;
    if (gains == nullptr) return assumed_gain;
    // The last entry is taken as the largest, which relies on the gains being listed in ascending
    // order.
    if (gains->pair_count > 0) return from_fixed<16>(gains->pairs[gains->pair_count - 1].gain_q16);
    if (gains->range_count > 0)
        return from_fixed<16>(gains->ranges[gains->range_count - 1].gain_max_q16);
    return assumed_gain;
}

// Two straight lines: from `highest` at gain 1 to 1 at `neutral_gain`, and on to `lowest` at the
// sensor's largest gain.
float saturation_at_gain(float gain, float largest_gain) {
    constexpr float highest = 1.1f;
    constexpr float lowest = 0.8f;
    constexpr float neutral_gain = 4;
    constexpr float low_gain_slope = (1 - highest) / (neutral_gain - 1);
    constexpr float at_gain_zero = 17.0f / 15;

    // The cap matters for gains below 1, where the line would climb past `highest`.
    if (gain < neutral_gain) return std::min(gain * low_gain_slope + at_gain_zero, highest);
    // Otherwise the slope below would divide by 0 or turn upwards.
    if (largest_gain <= neutral_gain) return lowest;
    const float high_gain_slope = (lowest - 1) / (largest_gain - neutral_gain);
    // In this order a NaN counts as the largest gain.
    const float limited_gain = std::min(largest_gain, gain);
    // With a largest gain of 16, a gain of 10 gives 1 - 6 * 0.2 / 12 = 0.9.
    return std::max(1 + (limited_gain - neutral_gain) * high_gain_slope, lowest);
}

}  // namespace

void modify_saturation(u16 lux, const tuningconfiguration& tuning,
                       const oq_zeq_exposure_parameters* exposure, float& saturation) {
    constexpr float one_percent = 0.01f;
    const trec_tuning* const records = tuning.tuning;
    if (records != nullptr && records->pa_record_2) {
        // A table that is present but switched off does not fall through to the rule by gain.
        if (records->pa_record_2->enabled != 0)
            saturation = to_float(percent_at(records->pa_record_2_data, lux)) * one_percent;
    } else if (exposure != nullptr) {
        saturation = saturation_at_gain(exposure->analog_gain, largest_analog_gain(tuning.cmc));
    }
}

}  // namespace zeq
