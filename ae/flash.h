// Whether the flash fires, and how hard. A still goes through red-eye light, pre-flash and main
// flash; every other frame gets the torch.
#pragma once

#include "ae/request.h"

namespace zeq {

// The emitters that the results describe: one unless the characterisation says otherwise.
u32 ae_flash_count(const ae_module& module);

// Whether the red-eye light is still due. Each call counts the time since the last frame.
bool is_red_eye_reduction_flash(ae_state& ae, const ae_request& request);

// Whether the feature is on and the frame's shadows lie far below its highlights.
bool is_fill_in_flash_needed(const fsa_frame* frame, const ae_state& ae);

// The status for a frame that would need `total` without flash. It counts the pre-flash frames.
oq_zeq_flash_status calculate_flash_status(ae_state& ae, const ae_request& request, i32 total);

// The power in percent. For the first pre-flash frame it lowers `total`, so that the frame does not
// burn out: the more, the nearer the subject and the darker the scene.
u8 calculate_flash_power(const ae_state& ae, oq_zeq_flash_status status, i32 lux,
                         u16 focus_distance_mm, i32& total);

// Applies that to the plan, and fills the flashes of the results.
void plan_flash_power(ae_state& ae, const ae_request& request, ae_plan& plan);

}  // namespace zeq
