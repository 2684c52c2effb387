// The algorithms' results as values: what a camera applies, and hands back with the statistics.
#pragma once

#include <oq_zeq.h>

#include <array>
#include <optional>

#include "sim/grid.h"

namespace sim {

struct exposure_settings {
    u32 exposure_index = 0;
    oq_zeq_exposure_parameters parameters{};
    oq_zeq_sensor_exposure_parameters sensor{};  // rule over `parameters` unless they are all zero
    float distance_from_convergence = 0;
    bool converged = true;
};

struct ae_settings {
    std::vector<exposure_settings> exposures{};
    grid<u8> weights{};  // empty: none
    std::vector<oq_zeq_flash_parameters> flashes{};
    u32 lux_level = 0;
    u32 scene_hints = 0;
    oq_zeq_flicker_mode flicker_reduction_mode = oq_zeq_flicker_mode_off;
};

// One exposure, without flash.
ae_settings fixed_exposure(i32 time_us, float analog_gain = 1, float digital_gain = 1);

// A run of lens-shading tables in the form of `oq_zeq_lsc_tables`.
struct lsc_table_set {
    oq_zeq_lsc_grid_info grid_info{};
    std::vector<u16> items;

    // `gains` are four planes of the size in `grid_info`.
    void add(const oq_zeq_lsc_table_head& head, std::span<const u16> gains);
    [[nodiscard]] std::span<const u16> gains(size_t table) const;
    [[nodiscard]] oq_zeq_lsc_tables view() const;  // for reading only
};

struct pa_settings {
    std::optional<lsc_table_set> lsc{};
    std::optional<std::array<float, 9>> color_matrix{};
    std::array<u16, 4> black_level{};
    oq_zeq_color_gains color_gains{1, 1, 1, 1};
    float saturation_factor = 1;
    float brightness_ratio = 0.5f;
    bool lsc_updated = false;
};

struct settings {
    std::optional<ae_settings> ae{};
    std::optional<oq_zeq_af_results> af{};
    std::optional<oq_zeq_awb_results> awb{};
    std::optional<pa_settings> pa{};
};

// Copies that share nothing with the library's records.
ae_settings copy_of(const oq_zeq_ae_results& results);
pa_settings copy_of(const oq_zeq_pa_results& results);

}  // namespace sim
