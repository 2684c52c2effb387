// Backlight: a dark subject, shaped like a head above shoulders, in front of a bright background.
#pragma once

#include <oq_mkn.h>

#include <span>

#include "base/block.h"
#include "fsa/frame.h"
#include "util/fill.h"
#include "util/filter.h"

namespace zeq {

// Work areas in the caller's block, for one call at a time.
struct fsa_backlight_workspace {
    std::span<u32> histogram;
    std::span<u8> visited;
    std::span<u8> mask;
    std::span<u8> too_bright;  // per position of the brush
    std::span<u8> dark_enough;
    std::span<fill_seed> fill_stack;
    std::span<u16> row_profile;
    std::span<u16> column_profile;
};

fsa_backlight_workspace take_backlight_workspace(block_carver& block, u16 max_grid_width,
                                                 u16 max_grid_height);

struct fsa_backlight {
    float weight = 0;  // 0 to 1: how much the frame looks backlit
    float level = 0;   // the subject's mean luminance, 0 to 255
    u32 size = 0;      // its cells
};

// Analyses exposure 0 anew on every call, and adds mask and result to `mkn`. All zero without an
// RGBS grid, or with one that is wider or higher than the workspace.
//
// `threshold_filter`, a timed one or null, smooths the border between dark and bright from call to
// call. The fractions 0.12, 0.3, 0.4, 0.5 and 0.6 must be in `percentile_list::frame`.
fsa_backlight analyze_frame_backlightness(const fsa_backlight_workspace& workspace,
                                          filter_state* threshold_filter, oq_mkn_handle mkn,
                                          const fsa_frame* frame, oq_zeq_orientation orientation);

}  // namespace zeq
