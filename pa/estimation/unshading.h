// Brings the tables onto the statistics grid, and takes the applied one out of the statistics.
#pragma once

#include <oq_zeq_statistics.h>

#include "pa/estimation/state.h"

namespace zeq {

// Brings `candidate_gains`, `applied_gains` and `raw_values` up to date. `cmc` has a
// general section. False when the colour order does not exist, a grid has fewer than two points
// either way, or the applied table is missing or has a gain of 0.
bool unshade_statistics(lse_state& lse, const oq_cmc_data& cmc,
                        const oq_zeq_lsc_tables& applied_tables,
                        grid_view<const oq_zeq_rgbs_cell> cells);

}  // namespace zeq
