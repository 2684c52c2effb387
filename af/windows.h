// The focus windows: which part of the image they cover, and what they measure there.
#pragma once

#include "af/state.h"
#include "fsa/frame.h"

namespace zeq {

// Chooses between the caller's window, the first face and the middle of the image.
void update_focus_window(af_state& af, const fsa_frame& frame,
                         const oq_zeq_focus_window* requested);

// Whether `window` has moved far enough from the one in force to replace it.
bool check_focus_coordinates_update(const oq_zeq_focus_window& window, const af_state& af);

// Lays the windows out afresh when the focus window or the grid has changed. The frame's AF grid
// must have cells.
void update_woi_layout(af_state& af, const fsa_frame& frame);

// Sums the frame's cells into the windows; false when it has no RGBS grid.
bool calculate_af_statistics(af_state& af, const fsa_frame& frame);

}  // namespace zeq
