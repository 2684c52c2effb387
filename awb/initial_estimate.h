// The initial white point: the weighted mean of five estimates that know nothing of the light but
// the frame's grey candidates.
#pragma once

#include <optional>

#include "fsa/frame.h"
#include "util/polygon.h"

namespace zeq {

struct awb_state;

struct awb_method_result {
    polygon_point estimate;
    i32 segment_index = 0;  // -1 when the method found nothing
    float weight = 0;
};

struct awb_method_results {
    awb_method_result grey_world;
    awb_method_result one_time;
    awb_method_result rgb_max;
    awb_method_result spare;  // has a weight but no estimate
    // Collecting the candidates leaves in these two weights the mean distance weight and the mean
    // sharpness, from which the initial white point then makes the frame's weights.
    awb_method_result distance_weighted;
    awb_method_result high_order;
};

// None with too few candidates, or when the weights do not add up to a positive total.
std::optional<polygon_point> awb_run_initial_wp(const fsa_frame& frame, awb_state& state);

// Bright over dark levels, summed over the three channels: 3 for a flat frame, or without a grid.
float gw_error_estimate(const fsa_frame& frame, const awb_state& state);

// How far the initial white point is trusted to place the range of segments: fully, unless the
// brightest cell outweighs every other method.
float awb_max_init_wp_weight(const awb_method_results& methods);

}  // namespace zeq
