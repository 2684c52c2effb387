/*
 * Turns the algorithms' results into values that own their data. The library's records refer to
 * their parts through pointers; `copy_of` follows them, and an optional part that is absent keeps
 * the default of the settings type. Shading tables are stored as one run of words, each head
 * followed by its gains, which `add` extends and `view` presents in the library's form.
 */
#include "sim/settings.h"

#include <algorithm>

#include "base/lsc_tables.h"

namespace sim {

// The sensor codes stay zero, so `render` goes by the parameters. For 10,000 us at gains 2 and
// 1.5, the total is 30,000 and the ISO value 300.
ae_settings fixed_exposure(i32 time_us, float analog_gain, float digital_gain) {
    const float gain = analog_gain * digital_gain;
    const oq_zeq_exposure_parameters parameters{
        .exposure_time_us = time_us,
        .analog_gain = analog_gain,
        .digital_gain = digital_gain,
        .aperture_fn = -1,
        .total_target_exposure = zeq::round_to<i32>(zeq::to_float(time_us) * gain),
        .nd_filter_enabled = 0,
        .iso = zeq::round_to<i32>(100 * gain)};
    return {.exposures = {{.parameters = parameters}}};
}

void lsc_table_set::add(const oq_zeq_lsc_table_head& head, std::span<const u16> gains) {
    // The words must follow the order of the head's members, because `view` has them read back as
    // a head. At 17 x 13, a table takes 4 + 4 * 221 = 888 words.
    items.insert(items.end(), {head.light_source_type, head.reserved, head.cie_x, head.cie_y});
    items.insert(items.end(), gains.begin(), gains.end());
    ++grid_info.table_count;
}

std::span<const u16> lsc_table_set::gains(size_t table) const {
    return zeq::lsc_gains(view(), table);
}

oq_zeq_lsc_tables lsc_table_set::view() const {
    // The library's struct holds pointers to non-const data, hence the cast. They point into this
    // set, so they are valid only while it lives and until the next `add`.
    auto& self = const_cast<lsc_table_set&>(*this);
    if (items.empty()) return {&self.grid_info, nullptr, nullptr};
    return {&self.grid_info, reinterpret_cast<oq_zeq_lsc_table_head*>(self.items.data()),
            self.items.data() + zeq::lsc_head_words};
}

ae_settings copy_of(const oq_zeq_ae_results& results) {
    ae_settings copy{.flashes = {results.flashes, results.flashes + results.flash_count},
                     .lux_level = results.lux_level,
                     .scene_hints = results.scene_hints,
                     .flicker_reduction_mode = results.flicker_reduction_mode};
    for (const auto& result : std::span(results.exposures, results.exposure_count)) {
        copy.exposures.push_back({result.exposure_index, *result.exposure, *result.sensor_exposure,
                                  result.distance_from_convergence, result.converged != 0});
    }
    if (const oq_zeq_weight_grid* weights = results.weight_grid) {
        // The size has to be set first, as it determines how many weights are copied.
        copy.weights = {weights->width, weights->height};
        std::copy_n(weights->weights, copy.weights.cells.size(), copy.weights.cells.begin());
    }
    return copy;
}

pa_settings copy_of(const oq_zeq_pa_results& results) {
    pa_settings copy{.saturation_factor = results.saturation_factor,
                     .brightness_ratio = results.brightness_ratio,
                     .lsc_updated = results.lsc_updated != 0};
    if (const oq_zeq_lsc_tables* tables = results.lsc_tables) {
        lsc_table_set& set = copy.lsc.emplace();
        set.grid_info = *tables->grid_info;
        // `add` does the counting. Only the first table is copied, so the source's count would
        // promise tables that the copy does not hold.
        set.grid_info.table_count = 0;
        set.add(zeq::lsc_head(*tables, 0), zeq::lsc_gains(*tables, 0));
    }
    if (results.color_matrix != nullptr) {
        std::array<float, 9>& matrix = copy.color_matrix.emplace();
        std::copy_n(results.color_matrix, matrix.size(), matrix.begin());
    }
    if (results.black_level != nullptr) {
        std::copy_n(results.black_level, copy.black_level.size(), copy.black_level.begin());
    }
    if (results.color_gains != nullptr) copy.color_gains = *results.color_gains;
    return copy;
}

}  // namespace sim
