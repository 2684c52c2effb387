// Brightness levels, which are bins of a histogram, and the rules that the targets of the whole
// frame, of faces and of luminance bands share.
#pragma once

#include "frame/config/tuning.h"
#include "fsa/histograms.h"
#include "util/filter.h"

namespace zeq {

inline constexpr i32 ae_top_bin = fsa_bin_count - 1;
inline constexpr float ae_top_level = ae_top_bin;

// One step of the tuning's Q15 values. Tunings are made for this figure, a little above 2^-15.
inline constexpr float ae_q15_step = 3.0518e-05f;

// Fractions that are registered at creation.
inline constexpr float ae_p05 = 0.05f;
inline constexpr float ae_p10 = 0.1f;
inline constexpr float ae_p50 = 0.5f;
inline constexpr float ae_p85 = 0.85f;
inline constexpr float ae_p90 = 0.9f;
inline constexpr float ae_p95 = 0.95f;

// No tuning can aim below this level.
inline constexpr float ae_lowest_floor = 4;

// The brightness that an exposure should reach.
struct ae_target_average {
    // Up to the low knee the exposure rises by a limited factor; from the high one on, freely.
    float dark_knee_low = 1;
    float dark_knee_high = 1;
    i32 target = 1;
    i32 smoothed_target = 1;
};

// The cells that are metered, as they are exposed now.
struct ae_brightness {
    const oq_zeq_histogram& histogram;  // with its `rgb` bins
    u32 average;                        // at least 1
};

struct ae_level_range {
    float low = 0;
    float high = 0;
};

inline float ae_fraction(u16 value_q15) {
    return to_float(value_q15) * ae_q15_step;
}

inline float tuned_level(u16 fraction_q15) {
    return to_float(fraction_q15) * (ae_top_level * ae_q15_step);
}

inline float highlight_fraction(const trec_ae_tuning& tuning) {
    return from_fixed<16>(tuning.percentile_q16);
}

// The level at which that percentile should land.
inline u32 highlight_level(const trec_ae_tuning& tuning) {
    return trunc_to<u32>(from_fixed<16>(tuning.target_mid_q16) * ae_top_level);
}

// The histograms of exposure 0; null without them, and when no cell has any weight.
const fsa_histogram_analysis* weighted_analysis_of(const fsa_frame* frame);

// A mean, rounded; at least 1, so that it can divide.
u32 average_level(float mean);

// A registered percentile; likewise at least 1.
u32 percentile_level(const fsa_frame* frame, percentile_list list, float fraction,
                     const percentile_bins& bins);

// The share of the `rgb` samples that lie in the top bin; 0 without samples.
float clipped_share(const oq_zeq_histogram& histogram);

// Where the highlights are reckoned to be, at least 1: clipping hides how bright they really are,
// and `boost` makes up for that.
u32 boosted_highlight(const fsa_frame* frame, percentile_list list, const trec_ae_tuning& tuning,
                      const percentile_bins& bins, u32 boost);

// The average when the exposure is changed so that level `from` becomes `to`, were nothing to clip.
i32 scaled_average(u32 average, u32 from, u32 to);

// The average when every sample is multiplied by `gain` and clipped at the top bin.
i32 predicted_average(const ae_brightness& brightness, float gain);

// The tuned range of a target, made at least one bin wide and kept inside the histogram.
ae_level_range target_range(float floor_level, float ceiling_level);
i32 clamp_target(i32 target, const ae_level_range& range);

// For a sample of one of the `target_filters`.
filter_timing target_filter_timing(const trec_ae_tuning& tuning, const fsa_frame& frame);

}  // namespace zeq
