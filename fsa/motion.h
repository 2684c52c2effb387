// How much the scene moves: 0 (still) to 100, smoothed over frames. Each estimate compares a frame
// with the last one for which it was asked.
#pragma once

#include <array>
#include <span>

#include "fsa/frame.h"
#include "util/filter.h"

namespace zeq {

// By the change of each cell's luminance, the first frame's against black; 0 without the RGBS grid
// of exposure 0.
u8 fsa_motion_level_estimate_diff_luminance(const fsa_frame* frame);

// By the share of blocks whose sharpness changed; 0 without the AF grid of exposure 0.
u8 fsa_motion_level_estimate_diff_contrast(const fsa_frame* frame);

struct fsa_motion_luminance {
    std::span<u8> prev_luma;
    filter_state* filter = nullptr;
};

struct fsa_motion_contrast {
    static constexpr i32 block_columns = 8;
    static constexpr i32 block_rows = 6;
    std::array<u32, size_t{block_columns} * block_rows> prev_blocks{};
    filter_state* filter = nullptr;
};

}  // namespace zeq
