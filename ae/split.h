// The split of a total exposure into time, analog gain and digital gain.
#pragma once

#include "ae/request.h"

namespace zeq {

// Sets the total from the time, the gains, and what ND filter and aperture let through.
void update_total_target_exposure(const ae_module& module, oq_zeq_exposure_parameters& exposure);

// Whether the time is rounded up to whole flicker periods rather than down. `last_time_us` is the
// slot's time of the run before.
bool increase_limited_exposure_time(const oq_zeq_exposure_parameters& exposure,
                                    const ae_exposure_limits& limits, i32 period_us,
                                    i64 rounded_up_us, i32 last_time_us);

// Fills the slot's exposure parameters, and with a sensor its codes, as near to `total` as the
// limits and the flicker mode in effect allow.
void split_exposure(ae_state& ae, const ae_request& request, const ae_exposure_limits& limits,
                    u32 slot, i32 total);

}  // namespace zeq
