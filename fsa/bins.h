// Histogram records of 256 bins: their storage, and what is read off them.
#pragma once

#include <array>
#include <span>

#include "base/block.h"
#include "fsa/histograms.h"

namespace zeq {

using histogram_array = u32* oq_zeq_histogram::*;

inline constexpr std::array<histogram_array, 6> all_histogram_arrays{
    &oq_zeq_histogram::r, &oq_zeq_histogram::g,   &oq_zeq_histogram::b,
    &oq_zeq_histogram::y, &oq_zeq_histogram::rgb, &oq_zeq_histogram::luma};
inline constexpr std::span rgby_arrays = std::span(all_histogram_arrays).first<4>();
inline constexpr std::span level_arrays = std::span(all_histogram_arrays).last<3>();

// A record with only these arrays.
oq_zeq_histogram take_histogram(block_carver& block, std::span<const histogram_array> arrays);

// Empties the bins and totals, and sets the region.
void init_histogram(oq_zeq_histogram& histogram, i32 width, i32 height);
void init_histogram_roi(oq_zeq_histogram& histogram, const oq_coordinate_rect& rect);
// The same, for a count that writes every bin: the bins keep what they hold.
void init_histogram_keeping_bins(oq_zeq_histogram& histogram, const oq_coordinate_rect& rect);

// `fractions` ascend.
percentile_bins find_percentiles(const u32* bins, u32 total, std::span<const float> fractions);

// 0 for empty bins.
float mean_bin(const u32* bins);

inline float mean_level(float r_mean, float g_mean, float b_mean) {
    return (r_mean + 2 * g_mean + b_mean) * 0.25f;
}

inline float mean_level(const oq_zeq_histogram& histogram) {
    return mean_level(mean_bin(histogram.r), mean_bin(histogram.g), mean_bin(histogram.b));
}

}  // namespace zeq
