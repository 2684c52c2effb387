// What the modes other than the automatic one ask for: a range of colour temperatures, or a white
// point of their own.
#pragma once

#include <oq_zeq_awb.h>

#include <optional>

#include "awb/white_map.h"
#include "fsa/frame.h"

namespace zeq {

struct awb_state;

// {0, 0} for a mode without a range.
oq_zeq_cct_range awb_set_scene_mode_cct_range(const awb_params& params, oq_zeq_awb_mode mode,
                                              const oq_zeq_cct_range* manual_cct_range);

// The colour of the first usable cell right of and below the point; none when there is no such
// cell.
std::optional<polygon_point> awb_compute_manual_wp(const fsa_frame& frame, const awb_params& params,
                                                   oq_coordinate_point manual_white_coordinate);

// The colour of the module's flash. When that is not known, sets `range` to what is usual for one.
std::optional<polygon_point> awb_manual_flash(const fsa_frame& frame, awb_state& state,
                                              oq_zeq_cct_range& range);

// None without a range or a valid white map.
std::optional<polygon_point> awb_set_result_to_manual_cct_mid_point(const awb_white_map& map,
                                                                    oq_zeq_cct_range range);

// A white point outside the range moves onto the inner map's cross line at the range's nearer end.
polygon_point awb_wp_cct_range_shift(const fsa_frame& frame, const awb_white_map& map,
                                     oq_zeq_cct_range range, polygon_point white);

}  // namespace zeq
