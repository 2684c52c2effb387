// Upscaling by a least-squares polynomial of degree 4, which also smooths the measurement's noise.
#pragma once

#include "pa/upscale/ratio_tables.h"

namespace zeq {

// Null when an input is missing or unusable, or memory is short. The calibration grid needs five
// points each way.
computed_upscale_lsc_tables* compute_upscaled_lsc_tables_polynom4th(const upscale_request& request);

}  // namespace zeq
