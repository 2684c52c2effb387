// Auto white balance: the colour of the light, as the sensor sees it.
#pragma once

#include <oq_mkn.h>
#include <oq_zeq_awb.h>

#include "frame/config/configuration.h"
#include "fsa/frame.h"

namespace zeq {

struct awb_params;
struct awb_state;

// Null when memory is short. Every pointer may be null; `overrides` takes the place of the built-in
// parameters and of the tuning's fixed ones.
awb_state* awb_init(const tuningconfiguration* configuration, fsa_state* fsa,
                    const awb_params* overrides, u32 max_grid_width, u32 max_grid_height,
                    oq_mkn_handle mkn);

// Null is accepted.
void awb_deinit(awb_state* state);

// Those of the last run; before the first, the white point to start with. Always finite.
oq_zeq_awb_results* awb_results(awb_state& state);

// Without a frame nothing changes, which is an error once a run has had one.
oq_status awb_run(const fsa_frame* frame, awb_state* state, const oq_zeq_awb_input& input);

}  // namespace zeq
