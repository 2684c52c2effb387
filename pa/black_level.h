// The sensor's black level at any exposure, from those at which it was characterised.
#pragma once

#include <oq_cmc_parser.h>

#include <array>

#include "base/lsc_tables.h"

namespace zeq {

using black_levels = std::array<u16, bayer_channels>;

// Linear in the gain at the two nearest characterised times, then linear in the time; constant
// beyond the table, whose entries may come in any order. Zero without a table.
black_levels compute_black_level_compensation(const oq_cmc_black_level* table, u32 analog_gain_q16,
                                              u32 exposure_time_us);

}  // namespace zeq
