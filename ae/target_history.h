// How the last five targets came about, for the maker note alone.
#pragma once

#include <oq_mkn.h>

#include <array>

#include "base/convert.h"

namespace zeq {

// In the order of the stages; all but the lux and the total are levels. What a run does not reach
// keeps the value from five runs before.
struct ae_target_trace {
    u32 average = 0;
    u32 lux = 0;
    float floor_for_lux = 0;
    float ceiling_for_lux = 0;
    float floor_for_priority = 0;
    u32 highlight_y = 0;
    u32 highlight_rgb = 0;
    u32 target_mid = 0;
    float range_low = 0;
    float range_high = 0;
    float median_floor = 0;
    float median_cap = 0;
    i32 before_range = 0;
    i32 after_range = 0;
    u32 median = 0;
    i32 before_median_cap = 0;
    i32 after_median_cap = 0;
    i32 after_backlight = 0;
    i32 after_faces = 0;
    i32 after_region = 0;
    i32 smoothed = 0;
    u32 total_history = 0;  // of the run before: a total is only known once the index has moved on
};

struct ae_target_history {
    static constexpr u32 depth = 5;

    std::array<ae_target_trace, depth> traces{};
    u32 target_history_index = 0;

    ae_target_trace& current() { return traces[target_history_index]; }
};

// Adds the five entries of each value to the maker note, and moves on to the next trace.
void publish_target_history(ae_target_history& history, oq_mkn_handle mkn);

}  // namespace zeq
