// The lens positions that focus on a set of known distances.
#pragma once

#include <oq_cmc_parser.h>
#include <oq_nvm.h>

#include <array>

#include "frame/config/tuning.h"

namespace zeq {

struct lens_position_table {
    i32 position_soc = 0;  // start of the usable travel
    i32 position_inf = 0;
    i32 position_hyperfocal = 0;
    i32 position_1200 = 0;  // millimetres
    i32 position_950 = 0;
    i32 position_500 = 0;
    i32 position_300 = 0;
    i32 position_100 = 0;
    i32 position_85 = 0;
    i32 position_eoc = 0;         // end of the usable travel
    bool range_inverted = false;  // the module's positions fall towards near

    bool operator==(const lens_position_table&) const = default;
};

// The ten positions from far to near, which is also their stored order.
inline constexpr std::array lens_position_fields{
    &lens_position_table::position_soc,        &lens_position_table::position_inf,
    &lens_position_table::position_hyperfocal, &lens_position_table::position_1200,
    &lens_position_table::position_950,        &lens_position_table::position_500,
    &lens_position_table::position_300,        &lens_position_table::position_100,
    &lens_position_table::position_85,         &lens_position_table::position_eoc,
};

// From whichever of the characterisation and the calibration memory the module has and the tuning
// allows, else built in. Each argument may be null.
lens_position_table calculate_focus_range(const oq_nvm_data* nvm, const oq_cmc_data* cmc,
                                          const trec_tuning* tuning);

}  // namespace zeq
