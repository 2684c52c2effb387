// Where a cell's walk along the locus may begin. Between two locus points the change of a point's
// squared distance is linear over the plane, so over a tile of the plane it is largest at a corner:
// a table made once tells, for each tile, how many first steps surely bring all of it nearer, and
// whether the next one then surely leads away. A tile beyond reach of every locus point where its
// walks may stop weighs 0 without a walk.
#pragma once

#include "awb/locus_table.h"
#include "awb/locus_walk.h"
#include "awb/white_map.h"
#include "util/lanes.h"

namespace zeq {

// Laid out as `awb_locus_table` says.
struct awb_locus_starts {
    polygon_point origin;          // the lowest corner of the tiles; they span the candidate bounds
    polygon_point tiles_per_unit;  // of r/g and of b/g
    // By tile, row by row, and then one entry for anywhere else, which starts at 0 and runs to the
    // end. The low byte is the code: the cross-section from which a walk gives what a full one
    // gives, with the bit above. The high byte is the cross-section at which every walk from the
    // tile has surely stopped, or `to_the_end`; 0 for a resolved tile. Empty without a map.
    std::span<u16> tiles;
};

awb_locus_starts awb_take_locus_starts(block_carver& block, bool has_map);

// After the cross-sections and the candidate bounds.
void awb_build_locus_starts(awb_locus_starts& starts, const awb_white_map& map);

// The entries of four points in the tables. A point outside the tiles, or not a number, takes the
// entry after them.
inline int_lanes awb_locus_entries(const awb_locus_starts& starts, float_lanes r_per_g,
                                   float_lanes b_per_g) {
    constexpr auto side = static_cast<float>(awb_locus_table::tiles_per_side);
    constexpr auto elsewhere = static_cast<i32>(awb_locus_table::tile_count);
    const float_lanes column = (r_per_g - starts.origin.x) * starts.tiles_per_unit.x;
    const float_lanes row = (b_per_g - starts.origin.y) * starts.tiles_per_unit.y;
    const int_lanes inside = (column >= 0) & (column < side) & (row >= 0) & (row < side);
    // Masked first, so that no lane can overflow.
    const int_lanes tile =
        (lanes_trunc(row) & inside) * static_cast<i32>(awb_locus_table::tiles_per_side) +
        (lanes_trunc(column) & inside);
    return tile | (elsewhere & ~inside);
}

// The codes of four points in the bytes of one word, the first in the lowest. A point outside the
// tiles, or not a number, starts at 0 and is not resolved.
inline u32 awb_locus_codes(const awb_locus_starts& starts, float_lanes r_per_g,
                           float_lanes b_per_g) {
    const int_lanes entry = awb_locus_entries(starts, r_per_g, b_per_g);
    const auto code = [&](size_t lane) {
        return u32{starts.tiles[wrap_to<size_t>(entry[lane])]} & 0xff;
    };
    return code(0) | code(1) << 8 | code(2) << 16 | code(3) << 24;
}

}  // namespace zeq
