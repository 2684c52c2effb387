// One run: what was asked for, and the plan that its stages work on.
#pragma once

#include "ae/state.h"
#include "fsa/frame.h"

namespace zeq {

// The caller's input, and what follows from it and the run before.
struct ae_request {
    const oq_zeq_ae_input& input;                      // its exposure count is 1 to 10
    const fsa_frame* frame = nullptr;                  // to meter on; null without statistics
    const oq_exc_sensor_descriptor* sensor = nullptr;  // null unless it is usable

    bool still = false;
    bool manual_time = false;
    std::optional<float> manual_gain{};  // from an ISO it can be below 1
    bool assist_light = false;
    u16 focus_distance_mm = 0;  // 0 when not known

    bool new_frame = false;  // by its timestamp
    bool frame_use_changed = false;
    bool ev_changed = false;
    bool region_changed = false;  // the metering point or window came, went or moved
    bool grid_changed = false;    // other weights, while there is a point or window

    // Changes are smoothed over frames; otherwise they take effect at once.
    bool stabilise = false;
};

struct ae_plan {
    ae_per_slot<i32> targets{};  // total exposures
    oq_zeq_flash_status flash_status = oq_zeq_flash_status_off;
    u32 smoothing_step = 0;  // frames into the glide to the targets, up to the smoothing period
};

}  // namespace zeq
