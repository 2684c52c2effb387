// How much light a frame saw: per cell, through its exposure, and in the scene.
#pragma once

#include "fsa/frame.h"

namespace zeq {

// `rgbs_luminance` of every cell, in the size of the RGBS grid; empty without that grid.
grid_view<const u8> fsa_get_luminance_grid(const fsa_frame* frame, u32 exposure_index = 0);

// Microseconds times the gains and what ND filter and aperture let through; 0 without exposure
// parameters. It saturates, and is negative when the caller's values make it so.
i32 fsa_total_exposure_time(const fsa_frame* frame, u32 exposure_index = 0);

// The scene's illuminance by exposure 0, never negative; 0 without its RGBS grid or total exposure.
// The first request feeds the lux filter, unless the frame was lit by the focus assist light.
i32 fsa_lux_level_estimate(const fsa_frame* frame);

// Makes that estimate and returns the lux filter's output: the trimmed mean of the last second, 0
// while it is empty. The only safe way to read the filter.
i32 fsa_filtered_lux_level_estimate(const fsa_frame* frame);

// At most 100 lux, which includes a frame without an estimate; false for a null frame.
bool fsa_is_low_light(const fsa_frame* frame);

// The summed luminance of the middle of exposure 0, half the grid each way, over that of the rest:
// 0 to 2, and 0 when the rest is black or there is no grid.
float calculate_center_to_corners_luminance_ratio(const fsa_frame* frame);

}  // namespace zeq
