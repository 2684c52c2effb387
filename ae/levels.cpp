/*
 * Turns histogram statistics into brightness levels, and levels into bounded targets. Averages and
 * percentiles are raised to at least 1 because later steps divide by them, and `target_range`
 * prepares the ordered bounds that `clamp_target` relies on. The functions keep no state of their
 * own.
 */
#include "ae/levels.h"

#include <algorithm>

namespace zeq {

const fsa_histogram_analysis* weighted_analysis_of(const fsa_frame* frame) {
    const fsa_histogram_analysis* const analysis = fsa_analyze_frame(frame);
    return analysis != nullptr && analysis->weighted_histogram->rgb_count != 0 ? analysis : nullptr;
}

u32 average_level(float mean) {
    return std::max(round_to<u32>(mean), 1u);
}

u32 percentile_level(const fsa_frame* frame, percentile_list list, float fraction,
                     const percentile_bins& bins) {
    return std::max(fsa_get_percentile(frame, list, fraction, bins), 1u);
}

float clipped_share(const oq_zeq_histogram& histogram) {
    if (histogram.rgb_count == 0) return 0;
    return to_float(fsa_bins(histogram.rgb).back()) / to_float(histogram.rgb_count);
}

u32 boosted_highlight(const fsa_frame* frame, percentile_list list, const trec_ae_tuning& tuning,
                      const percentile_bins& bins, u32 boost) {
    const u64 level = fsa_get_percentile(frame, list, highlight_fraction(tuning), bins);
    // The 64-bit sum cannot wrap, and it may pass the top bin: 250 with a boost of 30 counts as
    // 280, which asks for a darker exposure than a plain 255 would.
    return std::max(saturate_to<u32>(level + boost), 1u);
}

// `from` divides and must not be 0. An average of 60 with 180 moved to 210 becomes 70.
i32 scaled_average(u32 average, u32 from, u32 to) {
    return trunc_to<i32>(to_float(wrapping_mul(to, average)) / to_float(from));
}

// Needs at least one `rgb` sample and a gain above 0. Take half the samples at 50, half at 200 and
// a gain of 2: bins from 128 on clip, so the result is 0.5 * 255 + 2 * 25 = 177.5, rounded to 178,
// and not 250.
i32 predicted_average(const ae_brightness& brightness, float gain) {
    const auto bins = fsa_bins(brightness.histogram.rgb);
    const float per_sample = 1 / to_float(brightness.histogram.rgb_count);
    // For gains below 1 this stops at the top bin, whose samples are thus assumed to stay clipped
    // when the exposure falls.
    const u32 first_clipped =
        std::min<u32>(trunc_to<u32>(std::ceil(ae_top_level / gain)), ae_top_bin);

    float clipped = 0;
    float unclipped_average = to_float(brightness.average);
    for (u32 bin = first_clipped; bin < bins.size(); ++bin) {
        const float share = to_float(bins[bin]) * per_sample;
        clipped += share;
        unclipped_average -= to_float(bin) * share;
    }
    return trunc_to<i32>(clipped * ae_top_level + 0.5f + gain * unclipped_average);
}

ae_level_range target_range(float floor_level, float ceiling_level) {
    // The low end leaves room for one bin above it, so the high end can be bounded by it next. The
    // two remain ordered when `clamp_target` truncates them, which `std::clamp` requires.
    const float low = std::clamp(floor_level, ae_lowest_floor, ae_top_level - 1);
    return {low, std::clamp(ceiling_level, low + 1, ae_top_level)};
}

i32 clamp_target(i32 target, const ae_level_range& range) {
    return std::clamp(target, trunc_to<i32>(range.low), trunc_to<i32>(range.high));
}

filter_timing target_filter_timing(const trec_ae_tuning& tuning, const fsa_frame& frame) {
    // The depth factor counts 1/256 s, so 128 gives a window of 500000 us.
    constexpr float us_per_unit = 1e6f / 256;
    return {.timestamp_us = frame.timestamp,
            .window_us = trunc_to<u32>(to_float(tuning.filter_depth_factor) * us_per_unit),
            .min_count = 4};
}

}  // namespace zeq
