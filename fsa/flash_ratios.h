// How to share the power between two flash emitters so that their light matches the scene's.
#pragma once

#include <array>

#include "fsa/frame.h"

namespace zeq {

using fsa_flash_ratios = std::array<float, oq_zeq_max_flashes>;  // percent, per emitter

// By the white balance that came with `frame`, normally the non-flash one. Without emitters, white
// balance or 5 lux all goes to the first; otherwise each call adds the shares to the maker note.
fsa_flash_ratios fsa_calculate_flash_ratios(const fsa_frame* frame);

}  // namespace zeq
