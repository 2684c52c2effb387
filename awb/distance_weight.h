// Weighs each grey candidate by how likely it is grey: by its closeness to the locus, and by how
// colourless it would be in daylight.
#pragma once

#include "awb/candidates.h"
#include "awb/locus_starts.h"

namespace zeq {

struct awb_distance_sums {
    awb_channels<i32> dist_sum;  // of the weighted levels, each truncated
    float weight_sum = 0;
};

// 1 on the locus, 0 from `locus_reference_distance` on, which must be above 0. The distance is the
// first minimum along the locus, counted from its warm end. With `starts` a cell's walk may begin
// later, or not be needed, with the same result.
awb_batch awb_compute_weight_by_distance_to_locus(const awb_white_map& map,
                                                  const awb_batch& r_per_g,
                                                  const awb_batch& b_per_g,
                                                  const awb_locus_starts* starts = nullptr);

// Over the frame's candidates; all zero without a locus to measure against. In eight lanes where
// the processor has them, with eight-lane integers where it has those too, else in four; all give
// the same bits.
awb_distance_sums awb_dist_gw_accumulate(const awb_state& state);
awb_distance_sums awb_dist_gw_accumulate_in_lanes(const awb_state& state);
// Only where `awb_has_wide_lanes`.
awb_distance_sums awb_dist_gw_accumulate_in_wide_lanes(const awb_state& state);
// Only where `awb_has_wide_integer_lanes`.
awb_distance_sums awb_dist_gw_accumulate_in_wide_integer_lanes(const awb_state& state);

}  // namespace zeq
