/*
 * Closes the loop between camera and library: each step captures a frame, has the library process
 * it and gives the camera deep copies of the answers, which can affect later captures but not the
 * one they came from.
 */
#include "sim/sim.h"

namespace sim {

settings copy_of(const results& answers) {
    settings copy;
    // An answer that is null leaves its member of `settings` at the default.
    if (answers.ae != nullptr) copy.ae = copy_of(*answers.ae);
    if (answers.af != nullptr) copy.af = *answers.af;
    if (answers.awb != nullptr) copy.awb = *answers.awb;
    if (answers.pa != nullptr) copy.pa = copy_of(*answers.pa);
    return copy;
}

rig::rig(u32 algorithms, const camera_module& data, library_setup setup)
    : lib(data, std::move(setup)), wanted(algorithms) {}

results rig::cold_start() {
    requests first = wanted;
    first.algorithms &= ~u32{run_af};  // it needs a frame
    const results answers = lib.run_without_frame(first);
    cam.apply_now(copy_of(answers));
    return answers;
}

results rig::step() {
    shot = cam.capture();
    const results answers = lib.process(shot, wanted);
    cam.apply(copy_of(answers));
    return answers;
}

results rig::run(int frames) {
    // With `frames` at zero or below no step runs, and the results stay default-constructed.
    results answers;
    for (int i = 0; i < frames; ++i) answers = step();
    return answers;
}

double rig::level(const oq_coordinate_rect& area) const {
    return mean_level(shot.exposures.at(0).rgbs, area);
}

}  // namespace sim
