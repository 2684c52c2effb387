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

    // Auto exposure

    // Auto white balance

    // Auto focus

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
