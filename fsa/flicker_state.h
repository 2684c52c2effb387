// What the flicker detection remembers from frame to frame.
#pragma once

#include <oq_zeq_ae.h>

#include <array>
#include <span>

#include "base/block.h"
#include "fsa/sinusoid.h"
#include "util/filter.h"

namespace zeq {

// What a detector found in one frame, in rows.
struct flicker_measurement {
    half_periods found;
    float half_period = 0;  // 0 when they cover too little of the frame
};

struct fsa_flicker_state {
    static constexpr size_t row_sum_slots = 4;

    // Two rings that turn with `frame_counter`. A slot of row sums is as long as the current frame
    // is high.
    std::span<i32> row_sums;
    std::array<flicker_measurement, 3> measurements{};
    u64 frame_counter = 0;

    std::span<i32> unsmoothed;  // work areas, one value per row
    std::span<i32> signal;

    filter_state* frequency_filter = nullptr;  // hertz; 0 for a frame that was not confirmed
    bool confirmed = false;
    oq_zeq_flicker_mode flicker_type = oq_zeq_flicker_mode_off;  // the last verdict
};

fsa_flicker_state* take_flicker_state(block_carver& block, u16 max_grid_height);

}  // namespace zeq
