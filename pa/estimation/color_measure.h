// How much colour each table would leave in the frame.
//
// The measure of an area is the root mean square of hue times saturation once the area is balanced
// to grey: 0 when it is neutral, and always below 1.
#pragma once

#include "pa/estimation/state.h"

namespace zeq {

// Measures the `raw_values` under every table that has a candidate or a frame weight: the whole
// frame into `hue_spread` and, short of full confidence, each block into its `values`. An area that
// is too far from grey to be balanced stays unmeasured.
void create_hue_histograms_cd(lse_state& lse, u16 ff_confidence);

}  // namespace zeq
