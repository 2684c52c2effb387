// Weighs each grey candidate by how likely it is grey: by its closeness to the locus, and by how
// colourless it would be in daylight.
#pragma once

#include "awb/candidates.h"
#include "awb/locus_starts.h"
#include "cpu/level.h"

namespace zeq {

struct awb_distance_sums {
    awb_channels<i32> dist_sum;  // of the weighted levels, each truncated
    float weight_sum = 0;
};

// 1 on the locus, 0 from `locus_reference_distance` on, which must be above 0. The distance is the
// first minimum along the locus, counted from its warm end; `starts` lets a cell's walk begin
// later, or spares it, with the same result.
awb_batch awb_compute_weight_by_distance_to_locus(const awb_white_map& map,
                                                  const awb_batch& r_per_g,
                                                  const awb_batch& b_per_g,
                                                  const awb_locus_starts& starts);

// Over the frame's candidates; all zero without a locus to measure against. Four cells at a time,
// or eight with the files built for `isa`, which the processor must allow; all give the same bits.
awb_distance_sums awb_dist_gw_accumulate(const awb_state& state, wide_isa isa);

}  // namespace zeq
