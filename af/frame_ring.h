// The values of the last few frames, addressed through the frame counter.
#pragma once

#include <algorithm>
#include <array>

#include "base/convert.h"

namespace zeq {

template <class Value, u32 Depth>
struct frame_ring {
    std::array<Value, Depth> slots{};

    // The first frame stands in for those before it.
    static u32 slot(u32 frame_counter, u32 age) {
        return frame_counter >= age ? (frame_counter - age) % Depth : 0;
    }

    Value& at(u32 frame_counter) { return slots[slot(frame_counter, 0)]; }
    [[nodiscard]] Value at(u32 frame_counter, u32 age = 0) const {
        return slots[slot(frame_counter, age)];
    }
};

// The largest difference between any two of the latest `count` values.
template <u32 Depth>
i64 find_max_diff(const frame_ring<i32, Depth>& ring, u32 frame_counter, u32 count = Depth) {
    i32 lowest = ring.at(frame_counter);
    i32 highest = lowest;
    for (u32 age = 1; age < count; ++age) {
        lowest = std::min(lowest, ring.at(frame_counter, age));
        highest = std::max(highest, ring.at(frame_counter, age));
    }
    return i64{highest} - lowest;
}

}  // namespace zeq
