// The colour correction of whole batches, eight cells at a time, for processors with AVX. Its file
// alone is built for AVX, so that nothing of it can stand in for code that runs on any processor:
// it takes plain pointers and instantiates nothing.
#pragma once

#include <cstddef>

#include "base/convert.h"

namespace zeq {

inline constexpr size_t avx_lane_count = 8;

// Each per cell exactly as `correct_batch` does, for a `count` that is a multiple of eight.
// `gains` holds R, G and B; `matrix` is row-major.
void balance_levels_avx(u32* r, u32* g, u32* b, size_t count, const float* gains);
void correct_levels_avx(u32* r, u32* g, u32* b, size_t count, const float* gains,
                        const float* matrix);

}  // namespace zeq
