// The sensor, the lens and the flash as they really are. The library knows them only through the
// module's data (sim/module.h).
#pragma once

#include <oq_exc.h>

#include "sim/color.h"

namespace sim {

inline constexpr u16 array_width = 3264;
inline constexpr u16 array_height = 2448;

// 30 frames a second; the rows are read out in 32.64 ms.
inline constexpr oq_exc_sensor_descriptor sensor_descriptor{.pixel_clock = 270,
                                                            .line_length = 3600,
                                                            .frame_length = 2500,
                                                            .frame_length_offset = 52,
                                                            .fine_integration_min = 0,
                                                            .fine_integration_margin = 0,
                                                            .coarse_integration_min = 1,
                                                            .coarse_integration_margin = 4};

// A gain is its code divided by these.
inline constexpr u16 analog_unity_code = 16;
inline constexpr u16 digital_unity_code = 256;

struct sensor_model {
    u16 grid_width = 40;  // of the RGBS grid and the AF grid
    u16 grid_height = 30;
    u32 frame_period_us = 33333;  // a longer exposure stretches it
    float noise = 1;              // 0 is none; 1 is a third of a level at level 128 and gain 1
    u32 seed = 1;
};

struct lens_model {
    static constexpr float focal_length_mm = 4.39f;
    static constexpr i32 upper_limit = 1023;
    static constexpr i32 infinity_position = 175;  // one step is one micrometre of travel

    bool inverted = false;      // counts down from `upper_limit` towards near
    float depth_of_focus = 50;  // steps from the peak at which the sharpness has halved
    // Until a lens-shading table is applied the pipeline removes the shading perfectly, so that
    // only tests about shading meet it. With this set it does nothing instead.
    bool shows_shading = false;
    float extra_falloff = 0.04f;  // in the corners, beyond that of the reference module
};

// The lens's travel from its infinity focus that focuses at this distance.
float travel_um(float distance_mm);

// The position, in the module's own counting, at which a subject is sharpest, and the reverse.
float focus_position(const lens_model& lens, float distance_mm);
float distance_in_focus_mm(const lens_model& lens, float position);

// Of a point whose `x` and `y` run from 0 to 1 across the image: 0 in the centre, 1 in a corner.
float squared_radius(float x, float y);

// How fast each channel of the reference module darkens away from the centre. Slanted rays pass the
// infrared filter differently, so red darkens faster the more infrared the light has.
rgb shading_strength(const illuminant& light);

// The gain that undoes that.
constexpr float shading_gain(float strength, float radius_squared) {
    return (1 + strength * radius_squared) * (1 + strength * radius_squared);
}

// A cool and a warm emitter. Illuminances are at 1 m with 100 percent power on one of them.
struct flash_model {
    std::array<illuminant, 2> emitters{{{.cct = 5800}, {.cct = 3200}}};
    float torch_lux = 100;  // also the assist light and the red-eye light
    float pre_lux = 250;
    float main_lux = 1000;
};

struct hardware {
    sensor_model sensor{};
    lens_model lens{};
    flash_model flash{};
};

}  // namespace sim
