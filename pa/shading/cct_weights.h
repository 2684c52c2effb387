// Table weights by colour temperature alone.
#pragma once

#include <oq_cmc_parser.h>

#include <span>

#include "fsa/frame.h"

namespace zeq {

// Shares the whole weight between the two tables around `cct`; beyond them all, the nearest takes
// it. `weights` has one entry per table of `cmc`, and `frame` may be null.
void calculate_lsc_weights_cct(std::span<u16> weights, const oq_cmc_data& cmc, u32 cct,
                               const fsa_frame* frame);

}  // namespace zeq
