// Built with AVX. The operations and their order are those of the narrower lanes and the scalar
// code in `correction.cpp`: `_mm256_min_ps(top, x)` is `std::min(x, top)` and
// `_mm256_max_ps(x, 0)` is `std::max(0, x)`, NaN included.
#include "fsa/correction_avx.h"

#include <immintrin.h>

namespace zeq {
namespace {

__m256 levels_of(const u32* levels) {
    return _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(levels)));
}

void store(__m256i levels, u32* into) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(into), levels);
}

__m256i whole(__m256 levels, __m256 top) {
    return _mm256_cvttps_epi32(_mm256_min_ps(top, _mm256_max_ps(levels, _mm256_setzero_ps())));
}

}  // namespace

void balance_levels_avx(u32* r, u32* g, u32* b, size_t count, const float* gains) {
    const __m256 top = _mm256_set1_ps(255);
    u32* const channels[] = {r, g, b};
    for (size_t channel = 0; channel < 3; ++channel) {
        const __m256 gain = _mm256_set1_ps(gains[channel]);
        u32* const levels = channels[channel];
        for (size_t i = 0; i < count; i += avx_lane_count)
            store(whole(_mm256_mul_ps(levels_of(levels + i), gain), top), levels + i);
    }
}

void correct_levels_avx(u32* r, u32* g, u32* b, size_t count, const float* gains,
                        const float* matrix) {
    const __m256 top = _mm256_set1_ps(255);
    const __m256 half = _mm256_set1_ps(0.5f);
    // Broadcast once: the level stores may alias anything, so the compiler would reload every
    // gain and matrix entry in every round.
    const __m256 red_gain = _mm256_set1_ps(gains[0]);
    const __m256 green_gain = _mm256_set1_ps(gains[1]);
    const __m256 blue_gain = _mm256_set1_ps(gains[2]);
    __m256 entries[9];
    for (size_t entry = 0; entry < 9; ++entry) entries[entry] = _mm256_set1_ps(matrix[entry]);
    for (size_t i = 0; i < count; i += avx_lane_count) {
        const __m256 red = _mm256_min_ps(top, _mm256_mul_ps(levels_of(r + i), red_gain));
        const __m256 green = _mm256_min_ps(top, _mm256_mul_ps(levels_of(g + i), green_gain));
        const __m256 blue = _mm256_min_ps(top, _mm256_mul_ps(levels_of(b + i), blue_gain));
        const auto row = [&](size_t start) {
            __m256 sum = _mm256_mul_ps(entries[start], red);
            sum = _mm256_add_ps(sum, half);
            sum = _mm256_add_ps(sum, _mm256_mul_ps(entries[start + 1], green));
            sum = _mm256_add_ps(sum, _mm256_mul_ps(entries[start + 2], blue));
            return whole(sum, top);
        };
        const __m256i corrected_r = row(0);
        const __m256i corrected_g = row(3);
        const __m256i corrected_b = row(6);
        store(corrected_r, r + i);
        store(corrected_g, g + i);
        store(corrected_b, b + i);
    }
}

}  // namespace zeq
