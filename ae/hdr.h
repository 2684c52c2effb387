// Plans of several exposures: each slot exposes for one band of the scene's luminances.
#pragma once

#include "ae/request.h"
#include "fsa/histograms.h"

namespace zeq {

// With an even count, slots 0 and 1 take the darker and the brighter half of the scene; with an odd
// one, slot 0 is left to the whole frame. The other slots come in pairs, whose bands move inwards
// from black and from white. `analysis` is that of exposure 0 of the request's frame.
void calculate_segmented_hdr_exposures(ae_state& ae, const ae_request& request,
                                       const fsa_histogram_analysis& analysis,
                                       ae_per_slot<i32>& targets);

}  // namespace zeq
