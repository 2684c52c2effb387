// Which tables the estimation tries.
#pragma once

#include "pa/estimation/state.h"

namespace zeq {

// Sets `candidate_weights` from the weights by colour temperature, and, with any confidence,
// `frame_weights` by how near each table's light is to `cct`. Returns the number of tables with a
// candidate weight, or 0 when that leaves no choice.
u16 analyze_cct_estimate_cd(lse_state& lse, const oq_zeq_lsc_tables& lsc_sections, u32 cct,
                            u16 ff_confidence, std::span<const u16> cct_weights);

}  // namespace zeq
