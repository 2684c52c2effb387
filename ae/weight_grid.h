// The metering weights that the pipeline gets: one of three maps, each change blended in over four
// runs.
#pragma once

#include <oq_zeq_ae.h>

#include <array>

#include "base/convert.h"

namespace zeq {

inline constexpr u16 ae_weight_columns = 32;
inline constexpr u16 ae_weight_rows = 24;
inline constexpr size_t ae_weight_cells = size_t{ae_weight_columns} * ae_weight_rows;

using ae_weight_map = std::array<u8, ae_weight_cells>;  // row-major, 0 to 15

extern const ae_weight_map default_center_weight_map;
extern const ae_weight_map default_evaluative_weight_map;
extern const ae_weight_map default_flat_weight_map;

struct ae_weight_history {
    std::array<u16, ae_weight_cells> cells{};  // each holds its last four weights, a nibble apiece
    u8 index = 0;                              // the nibble that is written next
    bool valid = false;
};

// The mean of the last four maps; the first call counts as four.
ae_weight_map update_weight_grid(ae_weight_history& history, oq_zeq_ae_metering_mode metering_mode,
                                 oq_zeq_ae_priority_mode priority_mode);

}  // namespace zeq
