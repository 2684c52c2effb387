// What parameter adaptation keeps between frames.
#pragma once

#include <oq_mkn.h>
#include <oq_zeq_pa.h>

#include <span>

#include "pa/black_level.h"
#include "pa/shading/schedule.h"
#include "util/color.h"

namespace zeq {

struct lse_state;

inline constexpr oq_zeq_color_gains unity_gains{1, 1, 1, 1};

struct pa_state {
    oq_zeq_color_gains gains = unity_gains;  // without the caller's multipliers
    matrix_3x3 ccm = identity_3x3;           // after dark adaptation
    std::span<float> ccm_weights;            // per characterised matrix

    shading_adaptor_params shading;
    lsc_adaptation_state lsc_adaptation;
    std::span<u16> new_weights;      // per characterised table, while a full update works on them
    oq_zeq_lsc_tables lsc_tables{};  // room for one table on the characterisation's grid
    lse_state* lse = nullptr;        // null: tables by colour temperature alone

    oq_mkn_handle mkn = nullptr;

    // The caller's view, which points at the next two, at `ccm` and at `lsc_tables`.
    oq_zeq_pa_results results{};
    oq_zeq_color_gains color_gains = unity_gains;
    black_levels black_level{};
};

}  // namespace zeq
