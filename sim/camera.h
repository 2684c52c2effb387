// A running camera: it captures frames of its scene, and its settings take effect some frames late.
#pragma once

#include "sim/render.h"

namespace sim {

struct camera {
    scene world{};
    hardware parts{};
    u32 delay_frames = 1;       // 1 to 3; with 1, what is applied now shapes the next frame
    u32 lens_delay_frames = 1;  // the same for focus results, which do not pass the sensor
    settings in_force{.ae = fixed_exposure(10000)};  // a change here shapes the next frame
    lens_state lens{};
    oq_zeq_orientation orientation = oq_zeq_orientation_rotate_0;

    // Frames count from 1. A lens move starts with the frame before the first that shows it.
    frame capture();

    // Queues the settings that are present; the others stay as they are.
    void apply(settings next);

    // Puts them in force without delay.
    void apply_now(settings next);

    struct queued_settings {
        u64 first_frame_id;
        settings values;
    };
    std::vector<queued_settings> queue{};
    u64 last_frame_id = 0;
    u64 last_timestamp_us = 0;
};

}  // namespace sim
