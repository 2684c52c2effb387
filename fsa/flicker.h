// Mains flicker. The sensor exposes its rows one after the other, so pulsing light leaves bands
// whose spacing gives its frequency.
#pragma once

#include "fsa/frame.h"

namespace zeq {

// 50 Hz or 60 Hz once several frames agree; `oq_zeq_flicker_mode_auto` while neither is
// established; `oq_zeq_flicker_mode_off` without the RGBS grid of exposure 0. Only the first
// request of a frame measures. `readout_time_us` runs from the first row to the last, and
// `current_type`, the type in force, is confirmed on less evidence.
oq_zeq_flicker_mode fsa_estimate_flicker_type(const fsa_frame* frame, i32 readout_time_us,
                                              oq_zeq_flicker_mode current_type);

}  // namespace zeq
