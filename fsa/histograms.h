// The histograms of a whole exposure: raw, colour-corrected, and colour-corrected with the metering
// weights.
#pragma once

#include "fsa/frame.h"
#include "fsa/percentiles.h"

namespace zeq {

// Of every histogram that an analysis makes.
inline constexpr u32 fsa_bin_count = oq_zeq_max_histogram_bins;

// One array of such a histogram, e.g. `fsa_bins(histogram.rgb)`.
inline std::span<const u32, fsa_bin_count> fsa_bins(const u32* array) {
    return std::span<const u32, fsa_bin_count>(array, fsa_bin_count);
}

// No histogram is null, and each has all six arrays. `luma` counts the luminance grid in all three.
// Percentiles are those of `percentile_list::frame`. A mean without a channel in its name is
// (R + 2 G + B) / 4 of the channel means, in bins.
struct fsa_histogram_analysis {
    // `y` holds the sum of the `r`, `g` and `b` bins; `rgb` is empty.
    const oq_zeq_histogram* raw_histogram = nullptr;
    percentile_bins raw_r_percentiles{};
    percentile_bins raw_g_percentiles{};
    percentile_bins raw_b_percentiles{};
    percentile_bins raw_rgb_percentiles{};  // of `y`
    percentile_bins raw_luma_percentiles{};
    float raw_r_mean = 0;
    float raw_g_mean = 0;
    float raw_b_mean = 0;
    float raw_mean = 0;
    u32 raw_bin_count = 0;

    // `y` counts the cells' average of R, G and B; `rgb` holds the sum of those three arrays.
    const oq_zeq_histogram* cc_histogram = nullptr;
    percentile_bins cc_y_percentiles{};
    percentile_bins cc_rgb_percentiles{};
    float cc_mean = 0;
    u32 cc_bin_count = 0;

    // The same, each cell counting as its weight. All totals are 0 when all weights are.
    const oq_zeq_histogram* weighted_histogram = nullptr;
    percentile_bins weighted_y_percentiles{};
    percentile_bins weighted_rgb_percentiles{};
    float weighted_mean = 0;
    u32 weighted_bin_count = 0;
};

// Null when the exposure has no RGBS grid. The first request adds the weighted bins to the maker
// note.
const fsa_histogram_analysis* fsa_analyze_frame(const fsa_frame* frame, u32 exposure_index = 0);

// The weighted histogram of the analysis, for who needs no more of it, at a lower cost. Null when
// the exposure has no RGBS grid. The first request of either adds the weighted bins to the maker
// note, and the weighted histogram stands from then until the next frame.
const oq_zeq_histogram* fsa_weighted_histogram(const fsa_frame* frame, u32 exposure_index);

}  // namespace zeq
