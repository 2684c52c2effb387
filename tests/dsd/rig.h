// A library that runs only scene detection.
#pragma once

#include "sim/sim.h"

namespace zeq::test {

inline constexpr u32 all_scenes = 0xFFF;

inline oq_zeq_af_results focused_at(u16 distance_mm) {
    oq_zeq_af_results results{};
    results.focus_distance_mm = distance_mm;
    return results;
}

struct dsd_rig {
    explicit dsd_rig(u32 enabled_scenes) { wanted.dsd.enabled_scenes = enabled_scenes; }

    // The report after so many frames of this content.
    oq_zeq_scene show(sim::frame shot, int frames = 1) {
        oq_zeq_scene scene = oq_zeq_scene_none;
        for (int i = 0; i < frames; ++i) {
            shot.id = ++frame_id;
            scene = lib.process(shot, wanted).scene;
        }
        return scene;
    }

    sim::library lib{sim::camera_module{}};
    sim::requests wanted{sim::run_dsd};
    u64 frame_id = 0;
};

// The report once the motion levels have come to rest and eight frames have agreed.
inline oq_zeq_scene steady_scene(const sim::frame& shot, u32 enabled_scenes) {
    return dsd_rig(enabled_scenes).show(shot, 12);
}

inline sim::frame grey_frame(double lux, u16 distance_mm = 1000, u8 level = 100) {
    sim::frame shot = sim::uniform_frame(24, 24, sim::cell_of(level, level, level));
    sim::expose_for_lux(shot, lux);
    shot.applied.af = focused_at(distance_mm);
    return shot;
}

}  // namespace zeq::test
