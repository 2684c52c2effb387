// Fireworks: a night sky in which a few very bright spots come and go.
#include <algorithm>

#include "dsd/detectors.h"
#include "fsa/light.h"
#include "fsa/motion.h"

namespace zeq {
namespace {

firework_class classify(const fsa_frame& frame, u16 distance_mm) {
    constexpr u32 black_bin = 20;
    constexpr u32 glaring_bin = 240;
    constexpr i32 night_lux = 100;
    constexpr i32 lit_night_lux = 700;

    const i32 lux = fsa_lux_level_estimate(&frame);
    fsa_motion_level_estimate_diff_luminance(&frame);  // only to keep its history up to date

    // A frame without statistics counts as black.
    const fsa_histogram_analysis* const histograms = fsa_analyze_frame(&frame);
    const auto bin_at = [&](float fraction) {
        return histograms != nullptr ? luminance_percentile(frame, *histograms, fraction) : 0;
    };
    const u32 median = bin_at(median_fraction);
    const u32 brightest = bin_at(brightest_fraction);

    if (brightest < black_bin && lux < night_lux) return firework_class::dark;
    const bool glares_on_black = median < black_bin && brightest > glaring_bin;
    const bool is_far_at_night = lux < lit_night_lux && distance_mm > distant_focus_mm;
    return glares_on_black && is_far_at_night ? firework_class::burst : firework_class::other;
}

// Of a ring whose newest entry is still at `index`.
bool shows_fireworks(const firework_memory& memory) {
    constexpr i32 min_earlier_bursts = 8;
    if (std::ranges::count(memory.history, firework_class::other) != 0) return false;
    const auto bursts = std::ranges::count(memory.history, firework_class::burst);
    const bool bursts_now = memory.history[memory.index] == firework_class::burst;
    return bursts - (bursts_now ? 1 : 0) >= min_earlier_bursts;
}

}  // namespace

oq_zeq_scene is_scene_firework(const scene_query& query, firework_memory& memory) {
    if (!query.is_focused_and_faceless()) return oq_zeq_scene_none;
    memory.history[memory.index] = classify(*query.frame, query.af_results->focus_distance_mm);
    const bool found = shows_fireworks(memory);
    memory.index = (memory.index + 1) % memory.history.size();
    return found ? oq_zeq_scene_firework : oq_zeq_scene_none;
}

}  // namespace zeq
