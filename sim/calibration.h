// Writes a module's calibration memory. See oq_nvm.h for the meaning of the fields.
#pragma once

#include <oq_nvm.h>

#include <array>
#include <optional>

#include "sim/bytes.h"

namespace sim {

struct focus_calibration {
    std::array<i16, 2> far{};
    std::array<i16, 2> near{};
};

struct shading_ratios {
    u8 scale_exponent = 8;
    std::vector<u16> samples;  // four row-major planes of `lsc_width` x `lsc_height`
};

struct calibration {
    u8 focus_selector = 1;
    u8 actuator_bits = 10;
    std::optional<focus_calibration> focus;
    std::optional<i16> start;
    std::optional<i16> end;
    std::vector<oq_nvm_light_source> light_sources;
    u8 lsc_width = 0;
    u8 lsc_height = 0;
    std::vector<shading_ratios> lsc;
};

bytes encode(const calibration& memory);

}  // namespace sim
