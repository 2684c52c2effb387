// Where a cell's walk along the locus may begin. Between two locus points the change of a point's
// squared distance is linear over the plane, so over a tile of the plane it is largest at a corner:
// a table made once tells, for each tile, how many first steps surely bring all of it nearer, and
// whether the next one then surely leads away.
#pragma once

#include "awb/white_map.h"
#include "util/lanes.h"

namespace zeq {

struct awb_locus_starts {
    static constexpr size_t tiles_per_side = 32;
    static constexpr size_t tile_count = tiles_per_side * tiles_per_side;
    static constexpr u8 resolved_bit = 0x80;  // the walk surely stops where it starts
    static constexpr u8 max_first_section = resolved_bit - 1;

    polygon_point origin;          // the lowest corner of the tiles; they span the candidate bounds
    polygon_point tiles_per_unit;  // of r/g and of b/g
    // By tile, row by row, and then 0 for anywhere else: the cross-section to start from, with the
    // bit above. Empty without a map.
    std::span<u8> tiles;
};

awb_locus_starts awb_take_locus_starts(block_carver& block, bool has_map);

// After the cross-sections and the candidate bounds.
void awb_build_locus_starts(awb_locus_starts& starts, const awb_white_map& map);

struct awb_lane_starts {
    int_lanes first;     // the cross-section from which a lane's walk gives what a full one gives
    int_lanes resolved;  // where the walk surely stops at `first`; only a lane outside the tiles,
                         // or not a number, starts at 0 unresolved
};

inline awb_lane_starts awb_lane_starts_of(const awb_locus_starts& starts, float_lanes r_per_g,
                                          float_lanes b_per_g) {
    constexpr auto side = static_cast<float>(awb_locus_starts::tiles_per_side);
    constexpr auto elsewhere = static_cast<i32>(awb_locus_starts::tile_count);
    const float_lanes column = (r_per_g - starts.origin.x) * starts.tiles_per_unit.x;
    const float_lanes row = (b_per_g - starts.origin.y) * starts.tiles_per_unit.y;
    const int_lanes inside = (column >= 0) & (column < side) & (row >= 0) & (row < side);
    const int_lanes tile =
        lanes_trunc(row) * static_cast<i32>(awb_locus_starts::tiles_per_side) + lanes_trunc(column);
    const int_lanes entry = (tile & inside) | (elsewhere & ~inside);
    const u8* const tiles = starts.tiles.data();
    const int_lanes codes{tiles[entry[0]], tiles[entry[1]], tiles[entry[2]], tiles[entry[3]]};
    return {codes & awb_locus_starts::max_first_section,
            (codes & awb_locus_starts::resolved_bit) != 0};
}

}  // namespace zeq
