// Global brightness and contrast enhancement: each frame's histogram gives a black level, a white
// level and a contrast strength, and their recent history shapes the gamma and tone-map tables.
#pragma once

#include <oq_mkn.h>
#include <oq_zeq_gbce.h>

namespace zeq {

struct fsa_frame;
struct fsa_state;
struct gbce_state;
struct tuningconfiguration;

// Null without `fsa`, when its percentile list is full, or when memory is short. `tuning_config`
// may be null; otherwise it must outlive the state, which uses its curves in place.
gbce_state* gbce_init(const tuningconfiguration* tuning_config, fsa_state* fsa, oq_mkn_handle mkn);

// Null is accepted.
void gbce_deinit(gbce_state* state);

// Adds the frame's parameters to the history. A frame that is null or has no statistics fails and
// changes nothing. `input` may be null, here and below.
oq_status gbce_run(const fsa_frame* frame, const oq_zeq_gbce_input* input, gbce_state& state);

enum class gbce_table { gamma, tone_map };

// Builds one table from the history. When the tuning has no usable curve for it, its size in the
// results is 0 and the answer is `oq_status_bad_argument`.
oq_status gbce_apply(gbce_state& state, const oq_zeq_gbce_input* input, gbce_table which);

oq_zeq_gbce_results* gbce_results(gbce_state& state);

}  // namespace zeq
