// Auto focus: a contrast-detect search over a grid of focus windows, which learns about its lens as
// it goes. docs/autofocus.md draws the state machine.
//
// A state has no lock: one thread at a time, though other algorithms may run beside it.
#pragma once

#include <oq_mkn.h>
#include <oq_zeq_af.h>

#include "frame/config/configuration.h"
#include "frame/config/persistent.h"

namespace zeq {

struct af_state;
struct fsa_frame;

// Every argument may be null. Null when memory is short.
af_state* af_init(const tuningconfiguration* configuration, const zeqd_data* zeqd,
                  oq_mkn_handle mkn);

// Null is accepted.
void af_deinit(af_state* af);

// One frame. `oq_status_bad_argument`, with nothing changed, when the frame has no AF grid.
oq_status af_run(const fsa_frame& frame, af_state& af, const oq_zeq_af_input& input);

// As the latest run left them, in the module's own counting of lens positions.
oq_zeq_af_results& af_results(af_state& af);

// Plans lens positions around `centre`. `oq_status_bad_argument`, with nothing written, for more
// than 12 positions or an unknown mode.
oq_status calculate_focus_bracketing(af_state& af, u8 position_count, i32 centre,
                                     oq_zeq_bracket_mode bracket_mode);

oq_zeq_af_bracket_results& af_bracket_results(af_state& af);

// What has been learnt, in its stored form; the blocks last until the next call.
zeqd_af_part af_get_zeqd_data(af_state& af);

}  // namespace zeq
