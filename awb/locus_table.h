// The layout of the table of where walks along the locus begin, and how many cells walk together:
// constants alone, so that the files built for AVX and AVX2 may include them too.
#pragma once

#include "base/convert.h"

namespace zeq {

struct awb_locus_table {
    static constexpr size_t tiles_per_side = 64;
    static constexpr size_t tile_count = tiles_per_side * tiles_per_side;
    // The walk surely stops at the warm end, or surely runs to the cold end; or the tile is beyond
    // reach wherever its walk stops and at the warm end, whose code it takes.
    static constexpr u8 resolved_bit = 0x80;
    static constexpr u8 max_first_section = resolved_bit - 1;
    // In the high byte of an entry: no cross-section surely stops every walk from the tile.
    static constexpr u8 to_the_end = 0xff;
};

// A batch of cells walks along the locus together, in sets of four. Each step needs the one before
// it, so it takes several sets to keep the processor busy.
inline constexpr size_t awb_batch_sets = 4;
inline constexpr size_t awb_batch_cells = awb_batch_sets * 4;

}  // namespace zeq
