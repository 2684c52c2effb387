// Smooths the white point over the frames of one mode.
#pragma once

#include <oq_zeq_awb.h>

#include "awb/charact_dependent.h"
#include "awb/params.h"
#include "util/filter.h"

namespace zeq {

// Where a frame's own white point came from. The maker note shows the numbers.
enum class awb_outcome : u32 { none = 0, estimated = 1, range_middle = 2 };

// Null when memory is short; every function here then works without a history.
filter_state_f* awb_create_wp_filter(const awb_params& params);

void awb_put_wp(awb_state& state, polygon_point white, u64 timestamp_us, u32 window_us);

// Adds the frame's estimate to the history, or, when it has too little support, the white point so
// far. Returns the one that it added.
polygon_point awb_wp_stabilization(const fsa_frame& frame, awb_state& state,
                                   const oq_zeq_awb_input& input, awb_estimate estimate);

// The mean of the history; `if_empty` without one.
polygon_point awb_filtered_wp(const awb_state& state, polygon_point if_empty);

// Replaces the accurate white point by the filtered one and sets the distance from convergence,
// unless the frame should keep its own.
void awb_get_stabilized_wp(const awb_state& state, oq_zeq_frame_use frame_use, awb_outcome outcome,
                           oq_zeq_awb_results& result);

}  // namespace zeq
