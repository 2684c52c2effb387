// Keeps the pipeline's lens-shading table matched to the light and to the sensor's crop.
#pragma once

#include "fsa/frame.h"
#include "pa/state.h"

namespace zeq {

// Builds a table when one is due, and says so in the results. Both pointers may be null.
void adapt_lens_shading(pa_state& state, const oq_cmc_data& cmc, const fsa_state* statistics,
                        const fsa_frame* frame, const lsc_request& request);

}  // namespace zeq
