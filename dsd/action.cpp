// Action: the sharpness of many parts of the frame keeps changing.
#include "dsd/detectors.h"
#include "fsa/motion.h"

namespace zeq {

oq_zeq_scene is_scene_action(const fsa_frame* frame, action_memory& memory,
                             oq_zeq_scene reported_scene) {
    // It takes less motion to keep the scene than to start it.
    constexpr u8 start_above = 25;
    constexpr u8 keep_above = 17;

    const bool measures = memory.frame_counter++ % 2 == 1;
    if (measures) memory.cached_motion = fsa_motion_level_estimate_diff_contrast(frame);
    const u8 limit = reported_scene == oq_zeq_scene_action ? keep_above : start_above;
    return memory.cached_motion > limit ? oq_zeq_scene_action : oq_zeq_scene_none;
}

}  // namespace zeq
