// Built with AVX.
#include "awb/distance_weight_wide.h"

namespace zeq {

awb_distance_lane_sums awb_dist_gw_accumulate_avx(const awb_distance_inputs& inputs) {
    return accumulate_in_eight_lanes(inputs);
}

}  // namespace zeq
