// The diagnostic trace of the last frames.
#pragma once

#include "af/state.h"

namespace zeq {

// Enters the frame in the history and writes that, with the frame's outcome, to the maker note.
void record_frame_history(af_state& af, i32 position);

}  // namespace zeq
