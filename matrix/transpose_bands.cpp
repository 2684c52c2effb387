/*
 * Decides how many source rows a transpose handles at a time and whether it writes past the
 * caches, and supplies the kernel for the latter case. The shorter plan_bands looks up the cache
 * size and leaves the decision to the longer one.
 */
#include "matrix/transpose_bands.h"

#include <emmintrin.h>
#include <oq_vsk.h>

#include <algorithm>

#include "matrix/kernels/transpose.h"

namespace zeq {
namespace {

constexpr i32 cache_line_elements = 16;

}  // namespace

band_plan plan_bands(i32 usual_rows, i32 width, i32 height, u32 cache_bytes) {
    // A cache of 8 MiB holds 1048576 elements of each matrix, so 1024 x 1024 just fits. The
    // product below is formed in 64 bits because two i32 sizes can overflow 32.
    const i64 elements_that_fit = i64{cache_bytes} / (2 * element_bytes);  // in source and target
    const bool fits = cache_bytes == 0 || i64{width} * height <= elements_that_fit;
    if (fits || !is_large_both_ways(width, height)) return {usual_rows};
    // A width of 1040 is 65 times 16 and keeps the usual bands; a width of 1000 is no multiple,
    // and the whole height becomes one band.
    return {width % cache_line_elements == 0 ? usual_rows : height, true};
}

band_plan plan_bands(i32 usual_rows, i32 width, i32 height) {
    u32 cache_bytes = 0;
    if (is_large_both_ways(width, height)) vskGetMaxCacheSizeB(&cache_bytes);
    return plan_bands(usual_rows, width, height, cache_bytes);
}

void transpose_band_past_caches(const float* src, i32 srcRowStride, float* dst, i32 dstRowStride,
                                i32 width, i32 rows) {
    const source_matrix<packed> source = as_matrix(src, srcRowStride);
    const target_matrix<packed> target = as_matrix(dst, dstRowStride);
    const auto stream = [&](isize row, isize column) {
        _mm_stream_si32(reinterpret_cast<int*>(target.row(column).from(row).first),
                        load<i32>(source.row(row), column));
    };

    // Each pass fills two target rows. With an odd width the last pass has only one column, hence
    // the check on the second.
    for (isize column = 0; column < width; column += 2) {
        for (isize row = 0; row < rows; ++row) {
            stream(row, column);
            if (column + 1 < width) stream(row, column + 1);
        }
    }
    // Non-temporal stores are not ordered with whatever the caller publishes the result by.
    _mm_sfence();
}

}  // namespace zeq
