// Metering on the caller's window or point.
#pragma once

#include "ae/levels.h"
#include "ae/request.h"

namespace zeq {

// The frame's target, moved until the region's shadows and highlights lie within `levels`; a region
// of only a few cells is brought to the target itself. Without a region on the grid it stays.
i32 target_for_metering_region(const ae_request& request, const ae_brightness& brightness,
                               const ae_level_range& levels, i32 target);

}  // namespace zeq
