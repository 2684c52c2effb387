// Parameter adaptation: turns a frame's white balance, exposure and statistics into the settings of
// the image pipeline. Runs of one state must not overlap.
#pragma once

#include <oq_mkn.h>
#include <oq_zeq_pa.h>

#include "frame/config/configuration.h"

namespace zeq {

struct fsa_frame;
struct fsa_state;
struct pa_state;

// Null when the configuration has no lens-shading section or memory is short. `mkn` may be null.
pa_state* parameteradaptor_init(const tuningconfiguration* tuning, u32 max_grid_width,
                                u32 max_grid_height, oq_mkn_handle mkn);

// Null is accepted.
void parameteradaptor_deinit(pa_state* state);

// `tuning` is the one that the state was created with; `statistics` and `frame` may be null.
// Without white-balance results nothing changes.
void parameteradaptor_run(const fsa_state* statistics, pa_state& state,
                          const tuningconfiguration& tuning, const fsa_frame* frame,
                          const oq_zeq_pa_input& input);

// Every run rewrites them in place.
oq_zeq_pa_results& parameteradaptor_results(pa_state& state);

}  // namespace zeq
