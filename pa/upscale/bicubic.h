// Upscaling by cubic convolution (Catmull-Rom), which passes through every measured point.
#pragma once

#include "pa/upscale/ratio_tables.h"

namespace zeq {

// Every grid has two points or more each way, and the four planes of a set have one size. Values
// are kept within -255 to 65535. `oq_status_bad_argument` for a target that is smaller than the
// source either way, or `oq_status_no_memory`.
oq_status image_bicubic_upscale_uint16_to_float(const bayer_planes<const u16>& sources,
                                                const bayer_planes<float>& targets);

// Null when an input is missing or unusable, or memory is short.
computed_upscale_lsc_tables* compute_upscaled_lsc_tables_bicubic(const upscale_request& request);

}  // namespace zeq
