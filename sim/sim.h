// The simulated camera, in a closed loop with the library.
//
//     sim::rig rig(sim::run_ae | sim::run_awb);      // the standard module; a grey wall
//     rig.cam.world = sim::colorful_scene();
//     rig.cam.world.light.cct = 2800;
//     rig.cam.delay_frames = 2;
//     rig.wanted.ae.ev_shift = -1;
//     const sim::results last = rig.run(40);
//     // Compare last.awb->accurate_r_per_g with sim::white_point(rig.cam.world.light).r_per_g,
//     // or look at rig.level(), rig.shot and rig.lib.notes().
//
// The parts work alone too: `camera::capture` records frames, `uniform_frame` starts one that is
// filled by hand, and `library::process` takes either through a handle.
#pragma once

#include "sim/camera.h"
#include "sim/library.h"

namespace sim {

// Deep copies of the results that a camera applies.
settings copy_of(const results& answers);

struct rig {
    // `camera_module{}` gives a library without tuning, characterisation or calibration. Other
    // hardware goes to both `standard_module` and `cam.parts`.
    explicit rig(u32 algorithms = run_all, const camera_module& data = standard_module(),
                 library_setup setup = {});

    // Asks for the settings to start with, before any frame, and puts them in force.
    results cold_start();

    // Captures a frame, runs the wanted algorithms on it and applies their results.
    results step();

    // So many steps; the results of the last.
    results run(int frames);

    // The mean level of the latest frame's first exposure.
    [[nodiscard]] double level(const oq_coordinate_rect& area = whole_image) const;

    camera cam;
    library lib;
    requests wanted;
    frame shot;  // the latest
};

}  // namespace sim
