// Whether the scene would gain from merging several frames, or several exposures.
#pragma once

#include "frame/config/tuning.h"
#include "fsa/frame.h"

namespace zeq {

// Low light: without flash, even the first of the sorted exposures has reached the second step of
// the gain.
bool is_scene_ull_compatible(const oq_zeq_ae_results& results, const ae_exposure_limits& limits);

// A wide range of luminances, plenty of light and little motion. `frame` may be null.
bool is_scene_hdr_compatible(const fsa_frame* frame);

}  // namespace zeq
