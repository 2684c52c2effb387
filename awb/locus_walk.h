// The walk of a batch of cells along the locus, from cross-section to cross-section until each
// cell has passed its first minimum of the squared distance. Where the processor has AVX, the
// weights walk eight cells at a time instead, with the same bits.
#pragma once

#include <span>

#include "awb/candidates.h"
#include "awb/white_map.h"

namespace zeq {

// One value for each cell of a batch.
using awb_batch = std::array<float_lanes, awb_batch_sets>;

// The squared distance at each cell's first minimum along `sections`, or at the last of them. Bit
// i of `finished` lets cell i hold up no other; its value then comes out as it may.
awb_batch awb_walk_locus_in_lanes(std::span<const awb_cct_segment> sections,
                                  const awb_batch& r_per_g, const awb_batch& b_per_g, u32 finished);

// Where bit `set` x 4 + lane of `cells` is set.
inline int_lanes cells_of_set(u32 cells, size_t set) {
    const auto lanes = wrap_to<i32>(cells >> (set * lane_count));
    return (lanes & int_lanes{1, 2, 4, 8}) != 0;
}

}  // namespace zeq
