// Colour-corrected statistics of a part of the frame: a rectangle, or a band of luminances.
//
// These records have no lock: only auto exposure asks for them.
#pragma once

#include <oq_coordinate.h>

#include "fsa/frame.h"
#include "fsa/percentiles.h"

namespace zeq {

// Of a set of cells, which may be empty.
struct fsa_region_levels {
    // Has only `y` (the average of R, G and B), `rgb` (three counts per cell) and `luma`
    // ((R + 2 G + B) / 4).
    oq_zeq_histogram histogram{};
    percentile_bins y_percentiles{};
    percentile_bins rgb_percentiles{};
    percentile_bins luma_percentiles{};
    float mean_luma = 0;  // 0 without cells
};

struct fsa_roi_analysis {
    oq_coordinate_rect rect{};  // as clipped to the grid
    fsa_region_levels levels;   // by `percentile_list::regions`; no bins
};

struct fsa_band_analysis {
    u32 exposure_index = 0;
    u8 lo = 0;
    u8 hi = 0;
    fsa_region_levels levels;  // by `percentile_list::regions`
};

inline constexpr size_t max_rois_per_frame = 20;
inline constexpr size_t max_bands_per_frame = 10;

// `rect` is in cells of exposure 0, right and bottom exclusive, and is clipped to the grid. Null
// without the grid, for a rectangle without width or height or wholly outside, and for more than
// `max_rois_per_frame` different ones. An inverted rectangle has no cells.
const fsa_roi_analysis* fsa_analyze_frame_roi(const fsa_frame* frame,
                                              const oq_coordinate_rect& rect);

// The cells of an exposure whose luminance in exposure 0 is `lo` to `hi`. Null unless both have an
// RGBS grid and of one size, and for more than `max_bands_per_frame` different bands.
const fsa_band_analysis* fsa_analyze_frame_segment(const fsa_frame* frame, u8 lo, u8 hi,
                                                   u32 exposure_index);

}  // namespace zeq
