// The measurement: new total exposures and a new flash decision from a frame's statistics.
#pragma once

#include "ae/request.h"

namespace zeq {

// Whether every exposure of the frame was taken as `planned`, which is in slot order: with the same
// sensor codes, or the same time and gains.
bool is_exposures_in_use(const fsa_frame& frame,
                         std::span<const oq_zeq_ae_exposure_result> planned);

// The request has a frame. One without a weighted histogram leaves the plan as it is.
void measure_exposures(ae_state& ae, const ae_request& request, ae_plan& plan);

}  // namespace zeq
