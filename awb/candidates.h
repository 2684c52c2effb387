// The grey candidates of a frame: the cells that are neither clipped nor dark and whose colour is
// not far from the white map, with the sums that the initial estimates need.
#pragma once

#include <oq_coordinate.h>

#include <span>

#include "awb/locus_table.h"
#include "awb/params.h"
#include "fsa/frame.h"
#include "util/lanes.h"

namespace zeq {

struct awb_state;

template <class Value>
struct awb_channels {
    Value r{};
    Value g{};
    Value b{};
};

constexpr awb_channels<u8> levels_of(const oq_zeq_rgbs_cell& cell) {
    return {cell.avg_r, rgbs_green(cell), cell.avg_b};
}

// The three levels of a cell in one word, and back; the latter also for a set of lanes.
constexpr u32 packed(awb_channels<u8> level) {
    return u32{level.r} | u32{level.g} << 8 | u32{level.b} << 16;
}

template <class Word>
awb_channels<Word> unpacked(Word levels) {
    return {levels & 0xff, levels >> 8 & 0xff, levels >> 16};
}

struct awb_candidate_sums {
    awb_channels<i32> sum;
    awb_channels<i32> dist_sum;      // weighted by closeness to the locus and to grey
    awb_channels<double> power_sum;  // of (level x sharpness) to the power of `power_order`
    awb_channels<i32> brightest;
};

static_assert(awb_batch_cells == awb_batch_sets * lane_count);

// Both lists have room for whole batches. Beyond the count the cells are stale, and the levels are
// 0 to the end of the batch.
struct awb_candidates {
    std::span<polygon_point> chromaticity_cells;  // a tag holds the green level, as a float
    std::span<u32> levels;                        // of the same cells, `packed`
    i32 chromaticity_cell_count = 0;
    awb_channels<std::span<u32>> histogram;
    awb_candidate_sums sums;
    polygon hull_storage;  // of `awb_chromaticity_hull`

    [[nodiscard]] size_t count() const { return wrap_to<size_t>(chromaticity_cell_count); }
};

awb_candidates awb_take_candidates(block_carver& block, u64 max_cells, u32 histogram_size);

// Without a grid there are no candidates, and the sums are stale.
void awb_compute_chromaticities(const fsa_frame& frame, awb_state& state);

// The fast convex hull of the frame's candidates, rebuilt in the state's own storage on each call.
// No step of a run needs it: it is for code that holds the state between runs, such as the tests,
// after `awb_compute_chromaticities`. Null for fewer than three hull vertices.
const polygon* awb_chromaticity_hull(awb_candidates& candidates);

// Of the first exposure; 1 when the frame does not say.
float awb_analog_gain(const fsa_frame& frame);

// Levels up to this one drown in noise.
i32 awb_dark_threshold(const fsa_frame& frame, const awb_params& params);

// The cells within the tuning's margins; right and bottom are exclusive. It may be empty, but is
// never inverted.
oq_coordinate_rect awb_cropped_area(grid_view<const oq_zeq_rgbs_cell> grid,
                                    const awb_params& params);

// The sharpness of each RGBS cell; empty when the frame has none on that grid.
grid_view<const i32> awb_sharpness(const fsa_frame& frame);

}  // namespace zeq
