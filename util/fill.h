// Region fills: a seed grows into the 4-connected region of cells whose values lie in a range, and
// the region is written as a label into a mask. All grids of one call have the same size.
#pragma once

#include <oq_coordinate.h>

#include <span>

#include "base/grid.h"
#include "util/color.h"

namespace zeq {

using fill_mask = grid_view<u8>;

struct fill_seed {
    u16 x = 0;
    u16 y = 0;
};

// Both ends belong to the range.
template <class Value>
struct fill_range {
    Value low;
    Value high;
};

struct fill_request {
    std::span<fill_seed> stack;  // work area; one entry per cell is always enough
    fill_mask mask;
    oq_coordinate_rect bounds;  // cells of the grid; right and bottom are exclusive
    fill_seed seed;             // outside the bounds or the range, it labels nothing
    u8 label;
};

// Of the cells that were labelled; without any, the centre is the seed.
struct fill_stats {
    float mean_value = 0;
    u32 count = 0;
    u16 centre_x = 0;
    u16 centre_y = 0;
};

// The non-zero cells of a square of odd size, centred on the position that is tested.
using fill_brush = grid_view<const u8>;

// Which grid the range applies to; the mask, to relabel a region of it.
enum class fill_source : bool { values, mask };

fill_stats scanline_flood_fill(const fill_request& request, grid_view<const u8> values,
                               fill_range<u8> range, fill_source source = fill_source::values);

// Each of the three components has its range.
void scanline_flood_fill_hsv(const fill_request& request, grid_view<const hsv_color> cells,
                             const fill_range<hsv_color>& range);

// Grows over the positions at which the whole brush, as far as it is within the bounds, lies in
// range, and paints the brush there on the cells of the mask that are still 0. The positions are
// marked with 1 in `visited`, which the caller clears.
fill_stats scanline_brush_fill(const fill_request& request, grid_view<u8> visited,
                               grid_view<const u8> values, fill_range<u8> range, fill_brush brush);

// The same, much faster, for a caller that already knows where the brush does not lie in range:
// `blocked` is non-zero at those positions.
fill_stats scanline_brush_fill_mapped(const fill_request& request, grid_view<u8> visited,
                                      grid_view<const u8> values, grid_view<const u8> blocked,
                                      fill_brush brush);

// Whether the brush fits within the bounds at `position`, and covers a value at or below
// `range.low` and none above `range.high`.
bool can_start_hysteresis_with_brush(grid_view<const u8> values, const oq_coordinate_rect& bounds,
                                     fill_brush brush, fill_seed position, fill_range<u8> range);

// A row of at most 64 cells as bits, the first cell in the lowest.
using fill_bit_row = u64;
inline constexpr i32 fill_bit_row_cells = 64;

// Grows the seeds in `region` over the cells of `allowed` that connect to them along rows and
// columns; seeds outside `allowed` are dropped. Both hold one entry per row and have the same size.
// The region is the one that a scanline fill from each seed labels, whatever the seeds' order.
void flood_fill_bit_rows(std::span<const fill_bit_row> allowed, std::span<fill_bit_row> region);

void clear_mask(fill_mask mask, u8 value);
void clear_mask(fill_mask mask, const oq_coordinate_rect& area, u8 value);

}  // namespace zeq
