// Colour appearance: the eye does not adapt fully to dim or strongly coloured light, so the final
// white point leaves some of the light's colour in the picture.
#pragma once

#include <oq_zeq_awb.h>

#include "awb/params.h"
#include "fsa/frame.h"

namespace zeq {

struct awb_state;

// The white point under which `white` renders as the table, which is not empty, asks.
// `inverse_ccm` turns rendered colours into balanced sensor colours.
polygon_point awb_color_modeling_shift(std::span<const awb_appearance_entry> table, u32 cct,
                                       u32 lux, polygon_point white, const matrix_3x3& inverse_ccm);

// Sets the final white point from the accurate one and its colour temperature.
void awb_color_appearance_modeling(const fsa_frame& frame, const awb_state& state,
                                   oq_zeq_awb_results& result);

}  // namespace zeq
