// The white point that trusts the module's own grey locus, and its mix with the initial one.
#pragma once

#include <oq_zeq_awb.h>

#include <optional>

#include "fsa/frame.h"
#include "util/polygon.h"

namespace zeq {

struct awb_state;

// The support of a white point that no map has judged.
inline constexpr float unknown_support = -1;

struct awb_estimate {
    polygon_point white;
    float support = unknown_support;  // grows with the share of the candidates within the maps
};

// None without a valid white map.
std::optional<awb_estimate> awb_run_charact_dependent(const fsa_frame& frame, awb_state& state,
                                                      oq_zeq_cct_range range,
                                                      polygon_point initial_wp);

awb_estimate awb_combine_initial_and_charact_dep_wps(const fsa_frame& frame, awb_state& state,
                                                     oq_zeq_cct_range range,
                                                     polygon_point initial_wp);

}  // namespace zeq
