// The diamond with which the backlight analysis grows its objects. They grow only where all of it
// fits, so they do not leak through thin dark lines.
#pragma once

#include <array>

#include "util/fill.h"

namespace zeq {

inline constexpr i32 brush_reach = 3;
inline constexpr i32 brush_size = 2 * brush_reach + 1;
inline constexpr std::array<u8, size_t{brush_size} * brush_size> brush_cells{
    0, 0, 0, 1, 0, 0, 0,  //
    0, 0, 1, 1, 1, 0, 0,  //
    0, 1, 1, 1, 1, 1, 0,  //
    1, 1, 1, 1, 1, 1, 1,  //
    0, 1, 1, 1, 1, 1, 0,  //
    0, 0, 1, 1, 1, 0, 0,  //
    0, 0, 0, 1, 0, 0, 0,
};
inline constexpr fill_brush diamond_brush{brush_cells.data(), brush_size, brush_size};

// Sets `marks` to 1 at the positions where the brush covers a value from `low` to `high`, and to 0
// elsewhere. The three grids have one size.
void mark_brush_positions(grid_view<const u8> values, i32 low, i32 high, grid_view<u8> marks,
                          grid_view<u8> scratch);

// Whether the brush, which must lie wholly in the mask, covers a label.
bool brush_covers_any(grid_view<const u8> mask, i32 centre_x, i32 centre_y);

}  // namespace zeq
