// Lens-shading estimation. Lights of one colour can shade differently, so the colour temperature
// alone can choose the wrong table. For each plausible table the estimation predicts how the frame
// would look under it, and gives the weight to those that leave the least colour.
#pragma once

#include "fsa/frame.h"
#include "pa/shading/tables.h"

namespace zeq {

struct lse_state;

// For these characterised tables, and statistics of at most so many cells. Null when memory is
// short.
lse_state* lse_init(const oq_zeq_lsc_tables& lsc_sections, u32 max_grid_width, u32 max_grid_height);

// Null is accepted.
void lse_deinit(lse_state* lse);

struct lse_input {
    const oq_cmc_data& cmc;
    const fsa_frame* frame;                   // may be null
    const oq_zeq_lsc_tables& applied_tables;  // the first shaped the frame's statistics
    lsc_crop_rect crop;
    u32 cct;
};

// Replaces the weights by colour temperature with estimated ones. They stay as they are with
// `oq_status_bad_argument` (no general section or no RGBS grid) and with `oq_status_not_ready`
// (nothing to choose between, or nothing to tell the tables apart by).
oq_status calculate_lse(lse_state& lse, const lse_input& input, std::span<u16> weights);

// Ends an update: the next one keeps this crop and reads the applied table anew.
void save_lse_state(lse_state& lse, const lsc_crop_rect& crop);

}  // namespace zeq
