// A packed transpose goes in bands of source rows, so that the stores of one pass stay within a few
// cache lines of each target row.
#pragma once

#include "base/convert.h"

namespace zeq {

using band_kernel = void(const float* src, i32 srcRowStride, float* dst, i32 dstRowStride,
                         i32 width, i32 rows);

struct band_plan {
    i32 rows;
    bool bypasses_caches = false;
};

// The bands of a build that bypasses the caches when source and target together do not fit the
// largest. A `cache_bytes` of 0 is unknown.
band_plan plan_bands(i32 usual_rows, i32 width, i32 height, u32 cache_bytes);

// The same for this processor's caches.
band_plan plan_bands(i32 usual_rows, i32 width, i32 height);

// With non-temporal stores; serves every build.
band_kernel transpose_band_past_caches;

}  // namespace zeq
