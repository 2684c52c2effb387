// The exposures before the first statistics: the last one that is remembered, or a bracket around
// it whose frames come back one by one and of which the best is kept.
#pragma once

#include "ae/convergence.h"
#include "ae/state.h"

namespace zeq {

inline bool is_judging_bracket(const ae_state& ae) {
    return ae.cold_start.count > 0;
}

// A request for several exposures starts a bracket when there is no frame, and else ends it.
void start_or_end_bracket(ae_cold_start_state& cold_start, const fsa_frame* frame,
                          u32 exposure_count);

// Sets the first `exposure_count` slots and their totals. An odd count puts the centre into slot 0;
// the others are brighter and darker by turns, out to the ends of the tuned range.
void calculate_cold_start_exposures(ae_state& ae, u32 exposure_count);

// Replaces the measurement's targets by one that follows only the best frames of the bracket, and
// those the less, the more they are clipped.
void damp_cold_start_target(ae_state& ae, const oq_zeq_histogram& weighted,
                            ae_measurement& measurement);

// Counts one frame of the bracket, and replaces `proposal` by the best so far.
void select_best_cold_start_exposure(ae_state& ae, const fsa_frame& frame,
                                     const ae_target_average& target, ae_proposal& proposal);

}  // namespace zeq
