// The inputs of the run calls, with the records that they point at.
#pragma once

#include "sim/library.h"
#include "tests/fuzz/loan.h"

namespace fuzz {

struct wishes {
    sim::requests plain{};
    std::optional<oq_exc_sensor_descriptor> descriptor = sim::sensor_descriptor;
    std::optional<oq_coordinate_rect> exposure_window;
    std::optional<oq_coordinate_point> exposure_point;
    std::optional<oq_zeq_ae_feature_switches> features;
    std::optional<oq_zeq_ae_manual_limits> limits;
    std::optional<oq_zeq_focus_window> focus_window;
    std::optional<oq_zeq_manual_focus_parameters> manual_focus;
    std::optional<oq_zeq_cct_range> cct_range;
    std::optional<oq_coordinate_point> white_point;
    std::optional<oq_zeq_sensor_frame_params> crop;
    std::optional<std::array<float, 4>> gain_multipliers;
    // In place of the library's own results.
    std::optional<oq_zeq_awb_results> white_balance;
    std::optional<oq_zeq_exposure_parameters> exposure;
    std::optional<oq_zeq_af_results> focus;

    sim::requests lent_by(loan& lender) const;
};

// One change that a camera application might make.
void change_plausibly(choices& input, wishes& wanted);

// Gives one field a free value.
void change_freely(choices& input, wishes& wanted);

}  // namespace fuzz
