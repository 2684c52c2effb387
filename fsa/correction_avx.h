// The colour correction of whole batches, eight cells at a time, and the reading of an RGBS grid's
// cells, for processors with AVX. Its file alone is built for AVX, so that nothing of it can stand
// in for code that runs on any processor: it takes plain pointers and instantiates nothing.
#pragma once

#include <cstddef>

#include "base/convert.h"

namespace zeq {

inline constexpr size_t avx_lane_count = 8;

// Each per cell exactly as `correct_batch` does, for a `count` that is a multiple of eight, from
// the levels of `from`, R, G and B, into those of `to`, which may be the same. `gains` holds R, G
// and B; `matrix` is row-major.
void balance_levels_avx(const u32* const* from, u32* const* to, size_t count, const float* gains);
void correct_levels_avx(const u32* const* from, u32* const* to, size_t count, const float* gains,
                        const float* matrix);

// `cells` holds the grid's cells of five bytes each, of which nothing past the last cell is read.
// The levels as `load_batch` gives them, for a `count` that is a multiple of four, and the
// luminances as `rgbs_luminances` gives them, for a multiple of sixteen.
void load_levels_avx(const u8* cells, size_t count, u32* r, u32* g, u32* b);
void luminances_avx(const u8* cells, size_t count, u8* levels);

}  // namespace zeq
