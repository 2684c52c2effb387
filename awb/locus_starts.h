// Where a cell's walk along the locus may begin. Between two locus points the change of a point's
// squared distance is linear over the plane, so over a tile of the plane it is largest at a corner:
// a table made once tells, for each tile, how many first steps surely bring all of it nearer.
#pragma once

#include <algorithm>
#include "awb/white_map.h"

#include "util/lanes.h"

namespace zeq {

struct awb_locus_starts {
    static constexpr size_t tiles_per_side = 32;
    static constexpr size_t tile_count = tiles_per_side * tiles_per_side;

    polygon_point origin;          // the lowest corner of the tiles; they span the candidate bounds
    polygon_point tiles_per_unit;  // of r/g and of b/g
    // By tile, row by row, and then 0 for anywhere else. Empty without a map.
    std::span<u8> first_sections;
};

awb_locus_starts awb_take_locus_starts(block_carver& block, bool has_map);

// After the cross-sections and the candidate bounds.
void awb_build_locus_starts(awb_locus_starts& starts, const awb_white_map& map);

// The cross-section from which the walk of all four lanes gives what a walk from the first one
// gives; 0 when a point lies outside the tiles, or is not a number.
inline size_t awb_first_section(const awb_locus_starts& starts, float_lanes r_per_g,
                                float_lanes b_per_g) {
    constexpr auto side = static_cast<float>(awb_locus_starts::tiles_per_side);
    constexpr auto elsewhere = static_cast<i32>(awb_locus_starts::tile_count);
    const float_lanes column = (r_per_g - starts.origin.x) * starts.tiles_per_unit.x;
    const float_lanes row = (b_per_g - starts.origin.y) * starts.tiles_per_unit.y;
    const int_lanes inside = (column >= 0) & (column < side) & (row >= 0) & (row < side);
    const int_lanes tile =
        lanes_trunc(row) * static_cast<i32>(awb_locus_starts::tiles_per_side) + lanes_trunc(column);
    const int_lanes entry = (tile & inside) | (elsewhere & ~inside);
    const u8* const first = starts.first_sections.data();
    return std::min(std::min(first[entry[0]], first[entry[1]]),
                    std::min(first[entry[2]], first[entry[3]]));
}

}  // namespace zeq
