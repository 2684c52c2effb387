// Resampling of curves and grids. Each function answers `oq_status_bad_argument`, and writes
// nothing, when an array is missing or a size is below 2 (or the minimum that it names).
#pragma once

#include <oq_types.h>
#include <oq_zeq_statistics.h>

#include <span>

#include "base/grid.h"

namespace zeq {

// Linear resampling of `curve`, blended with `second` (empty, or as long) by `second_weight_q10`
// and multiplied by `gain_q10` (0 for none). Results keep their low 16 bits.
oq_status resize_and_mix_1d_array_uint16(std::span<const u16> curve, std::span<const u16> second,
                                         i32 second_weight_q10, i32 gain_q10,
                                         std::span<u16> target);

// Bilinear, corner to corner. The integer forms step in truncated Q8, so their last row and column
// can fall just short of the source's.
oq_status resize_2d_array_uint8(grid_view<const u8> source, grid_view<u8> target);
oq_status resize_2d_array_uint16(grid_view<const u16> source, grid_view<u16> target);
oq_status resize_2d_array_float(grid_view<const float> source, grid_view<float> target);

// Each target cell takes the first source cell that it covers; sizes from 1.
oq_status image_nearest_neighbor_scale_uint32(grid_view<const u32> source, grid_view<u32> target);
oq_status image_nearest_neighbor_scale_int32(grid_view<const i32> source, grid_view<i32> target);

// Each target cell takes the last source cell that it reaches.
oq_status image_upscale_nearest_neighbor_uint16(grid_view<const u16> source, grid_view<u16> target);

enum class downscale_mode : i8 {
    nearest = 0,        // the last cell of each block
    block_maximum = 1,  // and at least 0
};

oq_status image_downscale_nearest_neighbor_int32(grid_view<const i32> source, grid_view<i32> target,
                                                 downscale_mode mode);

// The colours of the last whole cell of each block; the target keeps its saturation. A target
// larger than the source is refused.
oq_status rgbs_grid_blocks_downscale_nearest_neighbor(grid_view<const oq_zeq_rgbs_cell> source,
                                                      grid_view<oq_zeq_rgbs_cell> target);

}  // namespace zeq
