// The state of the white balance, grouped by the stage that owns each part.
#pragma once

#include "awb/awb.h"
#include "awb/candidates.h"
#include "awb/flash.h"
#include "awb/gains.h"
#include "awb/initial_estimate.h"
#include "awb/locus_starts.h"
#include "awb/params.h"
#include "awb/restriction_maps.h"
#include "awb/skin_tone.h"
#include "awb/white_map.h"
#include "util/filter.h"

namespace zeq {

inline constexpr i32 no_previous_mode = -1;

// The distance from convergence that the white point of the start is given.
inline constexpr float start_up_distance = 0.4f;

// One block, but for the two filters.
struct awb_state {
    oq_zeq_awb_results results{1, 1, 1, 1, 5500, 0};

    // Constant after creation.
    awb_params params;
    awb_tables tables;
    awb_white_map white_map;
    awb_locus_starts locus_starts;
    rgb_gains gains_5500k = unknown_gains;
    oq_mkn_handle mkn = nullptr;

    // Rebuilt by the runs that need them.
    awb_candidates candidates;
    awb_method_results method_results;
    awb_restriction_maps restriction_maps;
    awb_skin_gamut skin;
    awb_flash flash;

    // The history. Either filter may be null.
    filter_state_f* wp_filter = nullptr;
    filter_state* cct_range_filter = nullptr;
    u32 frame_counter = 0;
    i32 last_mode = no_previous_mode;
};

}  // namespace zeq
