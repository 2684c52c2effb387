// From the colour measures to table weights.
#pragma once

#include "pa/estimation/state.h"

namespace zeq {

// Scales the weights to a whole share; a set of zeros stays as it is.
void normalize_weights(std::span<u16> weights);

// Keeps the weights of the tables whose `hue_spread` is within a tenth of the best, favours the
// better among them, and normalises. `oq_status_missing_data` when all come out 0.
oq_status calculate_ff_weights(std::span<const float> hue_spread, std::span<u16> weights);

// Sets `block_weights` by the votes of the most neutral blocks, or by the whole frame when no block
// is neutral, and smooths them over time. False when neither gives a weight.
bool calculate_block_weights(lse_state& lse, filter_timing timing);

// Blends `frame_weights` and `block_weights` by the confidence. A set of zeros would darken the
// table and is left out; when none remains, `weights` stay and the answer is `oq_status_not_ready`.
oq_status calculate_lse_weights_cd(const lse_state& lse, std::span<u16> weights, u16 ff_confidence);

}  // namespace zeq
