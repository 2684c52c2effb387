// The data that comes with a camera module, as values. Reset a member to drop it:
//
//     sim::camera_module data = sim::standard_module();
//     data.cmc->flash_emitters.reset();
//     data.tuning->ae->feature_flags = sim::ae_face_priority;
//     data.nvm.reset();
#pragma once

#include <memory>
#include <string>

#include "sim/calibration.h"
#include "sim/hardware.h"
#include "sim/settings.h"
#include "sim/tuning.h"

namespace sim {

struct lsc_reference_table {
    u16 calibration_source = 1;
    oq_zeq_lsc_table_head head{};
    std::vector<u16> gains;
};

struct lsc_reference_section {
    u16 width = 0;
    u16 height = 0;
    std::vector<lsc_reference_table> tables;
};

struct light_source_section {
    std::vector<oq_cmc_light_source> entries;
    std::vector<oq_cmc_light_source> edge_to;  // both as many as `entries`, or none
    std::vector<oq_cmc_light_source> edge_from;
    std::vector<oq_cmc_light_source> reference;
};

struct flash_color {
    oq_cmc_chromaticity white_point{};
    std::vector<oq_cmc_chromaticity> points;
};

struct analog_gain_section {
    std::vector<oq_cmc_analog_gain_range> ranges;
    std::vector<oq_cmc_analog_gain_pair> pairs;
};

// The sections of `oq_cmc_data`.
struct characterisation {
    std::optional<oq_cmc_general> general;
    std::optional<std::string> module_text;
    std::optional<std::vector<oq_cmc_black_level_entry>> black_level;
    std::optional<oq_cmc_sensitivity> sensitivity;
    std::optional<oq_cmc_optomechanics> optomechanics;
    std::optional<std::vector<u16>> apertures;
    std::optional<lsc_table_set> lsc_sections;
    std::vector<oq_cmc_chromaticity> lsc_chromaticities;  // one per table, or none
    std::optional<lsc_reference_section> lsc_reference;
    std::optional<oq_cmc_lsc_method> lsc_method;
    std::optional<oq_cmc_nvm_color_order> nvm_color_order;
    std::optional<light_source_section> light_sources;
    std::optional<flash_color> flash_chromaticity;
    std::optional<std::vector<flash_color>> flash_emitters;
    std::optional<std::vector<oq_cmc_color_matrix>> color_matrices;
    std::optional<analog_gain_section> analog_gain;
    std::optional<oq_cmc_digital_gain> digital_gain;
    std::optional<oq_cmc_sensor_limits> sensor_limits;
};

// As constructed it is empty, and the library runs on its built-in values.
struct camera_module {
    std::optional<sim::tuning> tuning{};
    std::optional<characterisation> cmc{};
    std::optional<calibration> nvm{};
};

// The lights of the standard module's lens-shading tables, in their order. The first two have
// nearly the same colour and different shading.
inline constexpr std::array<illuminant, 5> lsc_lights{{{.cct = 2856},
                                                       {.cct = 3000, .infrared = 0},
                                                       {.cct = 4000, .infrared = 0.2f},
                                                       {.cct = 5000},
                                                       {.cct = 6500}}};

// Every section, measured on this hardware. The tuning has the built-in values, a white map from
// 2300 to 10000 K and a skin gamut; it has no records for contrast and saturation.
camera_module standard_module(const hardware& parts = {});

struct cmc_deleter {
    void operator()(oq_cmc_data* cmc) const { oq_cmc_parser_deinit(cmc); }
};
using parsed_cmc = std::unique_ptr<oq_cmc_data, cmc_deleter>;

parsed_cmc encode(const characterisation& sections);

// A module in the forms that `oq_zeq_init` takes; what it lacks is empty.
struct module_image {
    bytes tuning;
    bytes nvm;
    parsed_cmc cmc;
};

module_image encode(const camera_module& data);

}  // namespace sim
