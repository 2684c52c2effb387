// The segmentation of a frame into a bright or evenly textured region that hangs from its top edge,
// such as the sky, and the rest. It works on a reduced grid.
#pragma once

#include <algorithm>

#include "fsa/frame.h"
#include "fsa/percentiles.h"

namespace zeq {

inline constexpr i32 max_reduced_width = 24;
inline constexpr i32 max_reduced_height = 18;
inline constexpr size_t max_reduced_cells = size_t{max_reduced_width} * max_reduced_height;
inline constexpr i32 cells_per_reduced_cell = 3;  // each way, at least

constexpr i32 reduced_width(i32 grid_width) {
    return std::min(grid_width / cells_per_reduced_cell, max_reduced_width);
}

constexpr i32 reduced_height(i32 grid_height) {
    return std::min(grid_height / cells_per_reduced_cell, max_reduced_height);
}

enum class segment_label : u8 { unvisited = 0, rest = 1, segment = 2 };

struct fsa_label_grid {
    grid_view<segment_label> labels;
    u32 segment_cells = 0;
};

// `percentiles` and `mean` are 0 while `coverage_weight` is, and for a segment of up to 10 percent.
struct fsa_region_summary {
    const oq_zeq_histogram* histogram = nullptr;  // colour-corrected, weighted: `r`, `g`, `b`, `y`
    percentile_bins percentiles{};                // of `y`, by `percentile_list::frame`
    u8 percent = 0;                               // of the reduced cells
    float mean = 0;                               // (R + 2 G + B) / 4, 0 to 255
};

struct fsa_segmentation {
    fsa_region_summary rest;
    fsa_region_summary segment;
    grid_view<const u8> small_luma;
    grid_view<const oq_zeq_rgbs_cell> small_grid;
    grid_view<const i32> af_texture;
    fsa_label_grid labels;
    float coverage_weight = 0;  // 0 to 1, smoothed; 1 when the rest covers 58 to 60 percent
};

// Null unless exposure 0 has its RGBS and its AF grid.
const fsa_segmentation* fsa_analyze_frame_segments(const fsa_frame* frame);

}  // namespace zeq
