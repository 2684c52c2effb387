// Auto focus in a closed loop with the simulated camera: a lens whose filter responses peak where
// the subject is sharp, moved at once to wherever the library sends it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "sim/sim.h"

namespace zeq::test {

// With these statistics every window spans 12 cells.
inline constexpr u16 grid_width = 16;
inline constexpr u16 grid_height = 12;

// Lights a mid-grey subject to a level of 128 with the fixed 10 ms exposure.
inline constexpr float lux_of_level_128 = 3900;

// The distance at which the subject is sharpest with the lens at `position` (in the module's own
// counting when it is inverted).
inline float subject_distance_mm(float position, bool inverted = false) {
    sim::lens_model lens;
    lens.inverted = inverted;
    return sim::distance_in_focus_mm(lens, position);
}

inline constexpr std::array all_frame_uses{oq_zeq_frame_use_preview, oq_zeq_frame_use_still,
                                           oq_zeq_frame_use_continuous, oq_zeq_frame_use_video};

inline bool is_searching(oq_zeq_af_status status) {
    return status == oq_zeq_af_status_local_search || status == oq_zeq_af_status_extended_search;
}

// What one frame of the loop showed.
struct focus_frame {
    u64 id = 0;
    i32 lens_position = 0;  // as the frame saw it
    oq_zeq_af_results results{};
};

struct focus_loop : sim::rig {
    explicit focus_loop(oq_zeq_frame_use use = oq_zeq_frame_use_preview, float peak = 300,
                        i32 start = 175, const sim::camera_module& data = sim::camera_module{},
                        sim::library_setup setup = {})
        : rig(sim::run_af, data, std::move(setup)) {
        cam.parts.sensor.grid_width = grid_width;
        cam.parts.sensor.grid_height = grid_height;
        cam.parts.sensor.noise = 1.0f / 6;  // about 0.2 % on the filter responses
        cam.world.lux = lux_of_level_128;
        cam.lens = {start, 0};
        wanted.set_frame_use(use);
        set_peak(peak);
    }

    // Moves the whole scene to the distance that is sharpest at lens position `peak`.
    void set_peak(float peak) {
        cam.world.background.distance_mm = subject_distance_mm(peak, cam.parts.lens.inverted);
        for (sim::patch& part : cam.world.patches)
            part.material.distance_mm = cam.world.background.distance_mm;
    }

    // Takes no fine texture: every position looks the same.
    void make_flat() {
        cam.world.background.detail = 0;
        for (sim::patch& part : cam.world.patches) part.material.detail = 0;
    }

    focus_frame step() {
        const sim::results answers = rig::step();
        last = {shot.id, shot.lens.position, answers.af != nullptr ? *answers.af : last.results};
        if (answers.af != nullptr && answers.af->lens_action == oq_zeq_lens_action_move) ++moves;
        return last;
    }

    // Runs until `done` holds for a frame, at most `limit` frames; the frames taken, or -1.
    template <class Predicate>
    int run_until(Predicate done, int limit) {
        for (int frame = 1; frame <= limit; ++frame) {
            if (done(step())) return frame;
        }
        return -1;
    }

    // Until the search has ended and the lens stands where the library wants it.
    int run_until_settled(int limit) {
        return run_until([](const focus_frame& f) { return is_settled(f); }, limit);
    }

    static bool is_settled(const focus_frame& f) {
        const oq_zeq_af_results& r = f.results;
        return r.status >= oq_zeq_af_status_success && r.lens_action == oq_zeq_lens_action_none &&
               r.next_lens_position == f.lens_position;
    }

    focus_frame last{};
    int moves = 0;
};

}  // namespace zeq::test
