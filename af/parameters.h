// The working parameters that the tuning and the characterisation give. They are set at creation
// and never change; the initial values are the built-in ones.
#pragma once

#include <array>

#include "af/lens.h"
#include "af/window_mask.h"
#include "frame/config/configuration.h"

namespace zeq {

inline constexpr u32 reference_min_contrast_magnitude = 131072;

// Multiples of the smallest focus value that still shows contrast.
struct af_contrast_levels {
    i32 c3_8 = 0;  // three eighths
    i32 c1 = 0, c2 = 0, c3 = 0, c4 = 0, c6 = 0, c8 = 0, c12 = 0, c16 = 0, c24 = 0, c32 = 0;
};

// How calm a window must be before a search starts. Each is a divisor, at least 1: the quantity
// must stay below that part of the window's luminance or focus value.
struct search_start_thresholds {
    i32 luminance_change_current_iter;
    i32 luminance_change_previous_iter;
    i32 fv_change_current_iter;
    i32 fv_change_previous_iter;
    i32 fv_increase_current_iter;
    i32 fv_increase_previous_iter;
    i32 max_fv_change;
};

struct af_parameters {
    af_contrast_levels contrast_levels;
    search_start_thresholds still_thresholds{28, 20, 20, 18, 26, 22, 12};
    search_start_thresholds video_thresholds{42, 32, 20, 18, 26, 22, 16};
    std::array<u8, 5> scene_change_divisors{7, 5, 4, 3, 2};  // from slight to huge changes
    u32 caf_suspend_lux = 18;                                // video does not focus below it
    u32 reference_min_contrast = reference_min_contrast_magnitude;
    u16 af_tuning_flags = af_flag_range_from_characterisation | af_flag_parameters_in_force |
                          af_flag_range_from_calibration;
    u16 lux_level_af_assist = 50;
    u8 max_af_iter_still_af_request = 30;
    u8 caf_step_divisor_still = 16;  // reference steps in the focus range, at least 1
    u8 caf_step_divisor_video = 22;
    u8 af_step_divisor_auto = 15;
    u8 max_failed_search_iterations = 2;
};

// The grid of focus windows ("woi": window of interest), numbered row by row.
struct woi_grid {
    u16 woi_grid_width = 5;
    u16 woi_grid_height = 3;
    u16 woi_width_percent = 70;  // of the image, when nobody asks for a window
    u16 woi_height_percent = 67;

    u16 woi_count = 0;
    u16 woi_count_half = 0;  // the fractions are at least 1
    u16 woi_count_third = 0;
    u16 woi_count_quarter = 0;
    u16 woi_count_fifth = 0;
    u16 woi_count_sixth = 0;
    u16 woi_count_three_quarters = 0;
    u16 woi_count_two_thirds = 0;

    i32 centre_woi = 0;
    i32 centre_up_woi = 0;
    i32 centre_left_woi = 0;
    i32 centre_right_woi = 0;
    i32 centre_down_woi = 0;
    u32 centre_woi_bits = 0;  // those five, folded into one word

    // A grid of fewer than nine windows or three rows has neither corners nor a bottom row.
    std::array<i32, 4> corner_wois{no_woi, no_woi, no_woi, no_woi};
    i32 bottom_row_start = 0;
};

inline std::array<i32, 4> centre_neighbours(const woi_grid& grid) {
    return {grid.centre_up_woi, grid.centre_left_woi, grid.centre_right_woi, grid.centre_down_woi};
}

inline bool is_centre_woi(const woi_grid& grid, i32 woi) {
    return woi == grid.centre_woi || std::ranges::count(centre_neighbours(grid), woi) != 0;
}

inline bool is_corner_woi(const woi_grid& grid, i32 woi) {
    return std::ranges::count(grid.corner_wois, woi) != 0;
}

// In all of these `configuration` may be null or lack any of its parts.

woi_grid tuned_woi_grid(const tuningconfiguration* configuration);

// `learned_min_contrast` is 0 when none has been learnt; it lowers the contrast levels below the
// tuned ones, never raises them.
af_parameters update_tuning_parameters(const tuningconfiguration* configuration,
                                       u32 learned_min_contrast);

af_optomechanics update_optomechanics_parameters(const tuningconfiguration* configuration);

// How many lens positions the self-calibration keeps records of.
u32 calibrated_position_count(const tuningconfiguration* configuration);

// `stored` is the table of an earlier run, or all zero.
lens_position_table init_focus_range_parameters(const lens_position_table& stored,
                                                const tuningconfiguration* configuration);

}  // namespace zeq
