// Auto exposure: from a frame's statistics to the time, gains and flash of the next exposures.
//
// A run finds the brightness that the frame should have (target.h), turns it into a total exposure
// (convergence.h), and splits that into time and gains (split.h) within limits (limits.h). A total
// exposure is microseconds times gains. The state has no lock: one call at a time.
#pragma once

#include <oq_mkn.h>
#include <oq_zeq_ae.h>

#include "frame/config/configuration.h"
#include "frame/config/persistent.h"

namespace zeq {

struct ae_state;
struct fsa_frame;
struct fsa_state;

// Null without the analysis state or a table of exposure limits, when a percentile list is full, or
// when memory is short. `zeqd` and `mkn` may be null. `configuration` must outlive the state.
ae_state* ae_init(const tuningconfiguration* configuration, const zeqd_data* zeqd, fsa_state* fsa,
                  oq_mkn_handle mkn);

// Null is accepted.
void ae_deinit(ae_state* ae);

// Plans the next exposures; without a frame, the ones to start with. An exposure count outside 1 to
// 10 gives `oq_status_bad_argument` and changes nothing.
oq_status ae_run(const fsa_frame* frame, ae_state& ae, const oq_zeq_ae_input& input);

// Always the same record; each run overwrites it.
oq_zeq_ae_results* ae_get_results(ae_state& ae);

// What the next start should remember. It points into the state.
zeqd_ae_part ae_get_zeqd_data(const ae_state& ae);

}  // namespace zeq
