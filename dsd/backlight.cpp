// Backlight: a large region that hangs from the top edge is far brighter than the rest.
#include "dsd/detectors.h"
#include "fsa/segments.h"

namespace zeq {
namespace {

bool is_background_sized(const fsa_region_summary& segment) {
    constexpr u8 min_percent = 15;
    constexpr u8 max_percent = 90;
    return segment.percent >= min_percent && segment.percent <= max_percent;
}

// Both tests must pass. Levels 60 and 10 give ratio 6 and difference 50, which is enough; 40 and 5
// give ratio 8 but differ by only 35.
bool outshines(float segment_level, float rest_level) {
    constexpr float min_ratio = 5;
    constexpr i32 min_difference = 50;
    // A rest of exactly 0 would divide by zero, so the segment's own level then stands in for the
    // ratio.
    const float ratio = rest_level != 0 ? segment_level / rest_level : segment_level;
    return ratio >= min_ratio &&
           trunc_to<u8>(segment_level) - trunc_to<u8>(rest_level) >= min_difference;
}

}  // namespace

oq_zeq_scene is_scene_backlight(const fsa_frame* frame) {
    const fsa_segmentation* const regions = fsa_analyze_frame_segments(frame);
    // The null test must come first, since the later operands read through the pointer.
    const bool found = regions != nullptr && is_background_sized(regions->segment) &&
                       outshines(regions->segment.mean, regions->rest.mean);
    return found ? oq_zeq_scene_backlight : oq_zeq_scene_none;
}

}  // namespace zeq
