// White-balance gains, for a white point and for daylight.
#pragma once

#include <oq_cmc_parser.h>

#include "fsa/cell.h"
#include "util/polygon.h"

namespace zeq {

inline constexpr rgb_gains unknown_gains{-1, -1, -1};

constexpr bool are_known(const rgb_gains& gains) {
    return gains.r != unknown_gains.r;
}

// The gains that make `white` neutral; the smallest is 1.
rgb_gains awb_calculate_wb_gains(polygon_point white);

// `unknown_gains` without two light sources, or when their white point lacks a colour.
rgb_gains awb_compute_RperG_BperG_at_5500K(const oq_cmc_data* cmc);

}  // namespace zeq
