// The diagnostic records of the maker note. Their numbers are shared by the whole library and read
// by tools outside it: never renumber one.
#pragma once

#include <oq_mkn.h>

#include <ranges>
#include <type_traits>

#include "base/convert.h"

namespace zeq {

enum class note : u16 {
    // Creation
    calibration_memory = 10,
    module_id = 50,
    library_version = 118,
    white_map_corrected = 123,
    white_map_as_tuned = 124,
    flash_calibration_ratios = 125,
    lsc_upscale_method = 144,
    module_text = 152,

    // Statistics as the caller handed them over
    rgbs_grid_size = 129,
    applied_exposure = 130,
    histogram_header = 131,
    histogram_r = 132,
    histogram_g = 133,
    histogram_b = 134,
    histogram_y = 135,  // the histogram analysis replaces it with the weighted bins
    applied_weights = 136,
    applied_weights_size = 137,
    rgbs_cells = 146,

    // Frame analysis
    weighted_histogram_rgb = 147,
    backlight_mask = 148,
    backlight_weight = 149,
    backlight_size = 150,
    backlight_level = 151,
    flash_ratios = 161,

    // Auto exposure: the results
    ae_digital_gain = 27,
    ae_total_exposure = 57,
    ae_exposure_time = 58,
    ae_analog_gain = 59,
    ae_aperture = 60,
    ae_iso = 61,
    ae_flicker_modes = 127,  // requested, and in effect
    ae_scene_hints = 143,
    ae_segment_targets = 159,
    ae_planned_totals = 160,

    // Auto exposure: the last five targets, stage by stage
    ae_target_mid = 62,
    ae_highlight_y = 63,
    ae_range_low = 64,
    ae_range_high = 65,
    ae_floor_for_lux = 66,
    ae_ceiling_for_lux = 67,
    ae_floor_for_priority = 68,
    ae_target_before_range = 69,
    ae_target_after_range = 70,
    ae_target_after_region = 71,
    ae_target_after_backlight = 72,
    ae_target_smoothed = 73,
    ae_total_history = 74,
    ae_average = 75,
    ae_lux = 76,
    ae_history_index = 78,  // of the newest
    ae_median = 139,
    ae_median_floor = 140,
    ae_target_before_median_cap = 142,
    ae_highlight_rgb = 145,
    ae_target_after_faces = 153,
    ae_target_after_median_cap = 154,
    ae_median_cap = 155,

    // Auto white balance
    awb_cct = 14,
    awb_appearance_matrix = 29,
    awb_flash_share = 45,
    awb_flash_initial_white = 47,
    awb_flash_white_shifted = 48,
    awb_parameters = 79,
    awb_distance_from_convergence = 80,
    awb_white_points = 81,
    awb_flash_white = 82,
    awb_ambient_white = 83,
    awb_flash_light = 84,  // ambient exposure, flash green sum, flash exposure, ambient green sum
    awb_accepted_mean = 85,
    awb_accepted_mean_shifted = 86,
    awb_initial_white_shifted = 87,
    awb_initial_white = 88,
    awb_inner_map = 89,
    awb_cct_range = 90,
    awb_lux = 91,
    awb_outcome = 92,
    awb_white_after_skin = 93,
    awb_white_before_skin = 94,
    awb_map_groups = 97,
    awb_map_group_weights = 98,
    awb_white_map_valid = 99,
    awb_filter_ring = 100,
    awb_filter_count = 101,
    awb_filter_write_index = 102,
    awb_support = 126,
    awb_skin_color = 156,
    awb_skin_target = 157,
    awb_skin_face = 158,

    // Auto focus
    af_next_lens_position = 1,
    af_position_inf = 2,
    af_position_100 = 3,
    af_area_left = 4,
    af_area_right = 5,
    af_area_top = 6,
    af_area_bottom = 7,
    af_history_lens_position = 8,
    af_history_status = 9,
    af_history_fv_1 = 33,
    af_history_fv_2 = 34,
    af_history_next_lens_position = 35,
    af_history_valid_windows = 36,
    af_history_saturated_windows = 37,
    af_history_listed_peaks = 38,
    af_chosen_window = 39,
    af_history_valid_unsaturated_count = 40,
    af_history_lux = 41,
    af_history_frame_counter = 42,
    af_history_pending_reasons = 43,
    af_focus_distance = 44,
    af_use_second_filter_peak = 111,
    af_peak_positions = 112,
    af_second_peak_positions = 113,
    af_grid_geometry = 138,

    // Brightness and contrast
    gbce_state = 103,
    gbce_analysis = 104,
    gbce_table_parameters = 105,
    gbce_filter_ring = 106,
    gbce_mix_weight = 107,
    gbce_mix_curve = 108,
    gbce_filter_count = 109,
    gbce_filter_position = 110,

    // Parameter adaptation
    lsc_weights = 51,
    color_matrix_weights = 114,
    color_matrix = 117,
    characterised_color_matrices = 122,
    saturation_factor = 141,
};

template <class Element>
consteval oq_mkn_format note_format() {
    if constexpr (std::is_same_v<Element, u8>) return oq_mkn_format_bytes;
    if constexpr (std::is_same_v<Element, char>) return oq_mkn_format_text;
    if constexpr (std::is_same_v<Element, i16>) return oq_mkn_format_i16;
    if constexpr (std::is_same_v<Element, u16>) return oq_mkn_format_u16;
    if constexpr (std::is_same_v<Element, i32>) return oq_mkn_format_i32;
    if constexpr (std::is_same_v<Element, u32>) return oq_mkn_format_u32;
    if constexpr (std::is_same_v<Element, float>) return oq_mkn_format_f32;
}

// Adds a number, or an array or span of numbers; the element type chooses the record's format.
// `mkn` may be null. A note that finds no room is lost without harm to the algorithms.
template <class Value>
void add_note(oq_mkn_handle mkn, note id, const Value& value, const char* key = nullptr) {
    const auto name = static_cast<u16>(id);
    if constexpr (std::ranges::contiguous_range<Value>) {
        oq_mkn_add_record(mkn, note_format<std::ranges::range_value_t<Value>>(), name,
                          std::ranges::data(value), saturate_to<u32>(std::ranges::size(value)),
                          key);
    } else {
        oq_mkn_add_record(mkn, note_format<Value>(), name, &value, 1, key);
    }
}

}  // namespace zeq
