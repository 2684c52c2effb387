/*
 * Steps a simulated camera from frame to frame. Settings wait in a queue under the number of the
 * first frame they may shape; a capture merges the due ones in queue order, moves the clock on and
 * renders. A merge replaces only the groups that are present.
 */
#include "sim/camera.h"

#include <algorithm>

namespace sim {
namespace {

u32 frame_period_us(const sensor_model& sensor, const settings& in_force) {
    u32 period = sensor.frame_period_us;
    if (!in_force.ae) return period;
    for (const exposure_settings& exposure : in_force.ae->exposures) {
        period = std::max(period, zeq::saturate_to<u32>(exposure.parameters.exposure_time_us));
    }
    return period;
}

}  // namespace

frame camera::capture() {
    ++last_frame_id;
    const auto is_due = [&](const queued_settings& entry) {
        return entry.first_frame_id <= last_frame_id;
    };
    for (queued_settings& entry : queue) {
        if (is_due(entry)) apply_now(std::move(entry.values));
    }
    std::erase_if(queue, is_due);
    // Must follow the queue: a lens move above is stamped with the previous frame's time, and a
    // new exposure time already stretches this period.
    last_timestamp_us += frame_period_us(parts.sensor, in_force);

    frame shot{.id = last_frame_id,
               .timestamp_us = last_timestamp_us,
               .applied = in_force,
               .lens = lens,
               .orientation = orientation};
    render(world, parts, shot);
    return shot;
}

void camera::apply(settings next) {
    // Focus gets an entry of its own because its delay differs. After frame 5, with a lens delay
    // of 1 and a delay of 3, it acts on frame 6 and the rest on frame 8.
    if (next.af) queue.push_back({last_frame_id + lens_delay_frames, {.af = next.af}});
    next.af.reset();
    queue.push_back({last_frame_id + delay_frames, std::move(next)});
}

void camera::apply_now(settings next) {
    if (next.ae) in_force.ae = std::move(next.ae);
    if (next.awb) in_force.awb = next.awb;
    if (next.pa) in_force.pa = std::move(next.pa);
    if (!next.af) return;
    in_force.af = next.af;
    if (next.af->lens_action == oq_zeq_lens_action_move) {
        lens = {std::clamp(next.af->next_lens_position, 0, lens_model::upper_limit),
                last_timestamp_us};
    }
}

}  // namespace sim
