// The average brightness that the frame as a whole should have.
#pragma once

#include "ae/levels.h"
#include "ae/request.h"

namespace zeq {

// As bright as the highlights allow, within a tuned range; then corrected for a dark median, a
// backlit subject, faces, the metering region and the EV shift, in that order. `analysis` is what
// `weighted_analysis_of` gives for the request's frame.
ae_target_average calculate_target_average(ae_state& ae, const ae_request& request,
                                           const fsa_histogram_analysis& analysis);

// Smooths a slot's target over time. With `restart`, and whenever the request does not stabilise,
// the slot's filter is emptied instead.
i32 filter_target(ae_state& ae, const ae_request& request, u32 slot, i32 target, bool restart);

}  // namespace zeq
