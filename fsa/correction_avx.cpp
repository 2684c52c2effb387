// Built with AVX. The operations and their order are those of the four lanes and the scalar code
// in `correction.cpp`: `_mm256_min_ps(top, x)` is `std::min(x, top)` and
// `_mm256_max_ps(x, 0)` is `std::max(0, x)`, NaN included.
#include "fsa/correction_avx.h"

#include <immintrin.h>

#include "fsa/cell_shuffles.h"
#include "fsa/cell_words.h"

namespace zeq {
namespace {

// The conversion takes the integers as signed, which makes no difference for levels up to 255. The
// load needs no alignment.
__m256 levels_of(const u32* levels) {
    return _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(levels)));
}

void store(__m256i levels, u32* into) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(into), levels);
}

__m256i whole(__m256 levels, __m256 top) {
    // These intrinsics return their second operand when either one is NaN. Zero therefore stands
    // second in the maximum, and NaN is gone before the conversion to integers.
    return _mm256_cvttps_epi32(_mm256_min_ps(top, _mm256_max_ps(levels, _mm256_setzero_ps())));
}

// The mean of the four levels of each lane, truncated.
__m128i lane_luminances(__m128i cells) {
    // The first operand is read as unsigned bytes and the second as signed, so the cells must come
    // first: swapped, levels above 127 would count as negative. Pairs reach 510 and whole sums
    // 1020, well within their lanes.
    const __m128i pairs = _mm_maddubs_epi16(cells, _mm_set1_epi8(1));
    return _mm_srli_epi32(_mm_madd_epi16(pairs, _mm_set1_epi16(1)), 2);
}

}  // namespace

// Works in full vectors, so `count` must be a multiple of eight; the caller handles the rest.
// Since a channel is computed from itself only, `from` and `to` may be the same arrays.
void balance_levels_avx(const u32* const* from, u32* const* to, size_t count, const float* gains) {
    const __m256 top = _mm256_set1_ps(255);
    for (size_t channel = 0; channel < 3; ++channel) {
        const __m256 gain = _mm256_set1_ps(gains[channel]);
        for (size_t i = 0; i < count; i += avx_lane_count)
            store(whole(_mm256_mul_ps(levels_of(from[channel] + i), gain), top), to[channel] + i);
    }
}

void correct_levels_avx(const u32* const* from, u32* const* to, size_t count, const float* gains,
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
    const u32* const r = from[0];
    const u32* const g = from[1];
    const u32* const b = from[2];
    for (size_t i = 0; i < count; i += avx_lane_count) {
        // Clipping comes before the matrix: level 200 with gain 2 enters as 255, not 400, and so
        // adds no more than a full level to the other channels.
        const __m256 red = _mm256_min_ps(top, _mm256_mul_ps(levels_of(r + i), red_gain));
        const __m256 green = _mm256_min_ps(top, _mm256_mul_ps(levels_of(g + i), green_gain));
        const __m256 blue = _mm256_min_ps(top, _mm256_mul_ps(levels_of(b + i), blue_gain));
        const auto row = [&](size_t start) {
            __m256 sum = _mm256_mul_ps(entries[start], red);
            // Adding the half at another point of the sum could round differently and move a level
            // across a whole number, away from what the scalar code gives.
            sum = _mm256_add_ps(sum, half);
            sum = _mm256_add_ps(sum, _mm256_mul_ps(entries[start + 1], green));
            sum = _mm256_add_ps(sum, _mm256_mul_ps(entries[start + 2], blue));
            return whole(sum, top);
        };
        // All three rows are finished before the first store, as the outputs may overwrite the
        // inputs of this round.
        const __m256i corrected_r = row(0);
        const __m256i corrected_g = row(3);
        const __m256i corrected_b = row(6);
        store(corrected_r, to[0] + i);
        store(corrected_g, to[1] + i);
        store(corrected_b, to[2] + i);
    }
}

// Takes a multiple of four cells. Offsets count five bytes to a cell, so the second group starts
// at byte 20, and each group reads only its own twenty bytes.
void load_levels_avx(const u8* cells, size_t count, u32* r, u32* g, u32* b) {
    for (size_t i = 0; i < count; i += 4)
        store_four_levels(shuffle_four_cells(cells + i * bytes_per_cell), r + i, g + i, b + i);
}

// Takes a multiple of sixteen cells and writes one byte for each.
void luminances_avx(const u8* cells, size_t count, u8* levels) {
    for (size_t i = 0; i < count; i += 16) {
        const u8* const first = cells + i * bytes_per_cell;
        const auto of_four = [&](size_t cell) {
            return lane_luminances(shuffle_four_cells(first + cell * bytes_per_cell));
        };
        // Packing keeps the order, cells 0 to 7 here and 8 to 15 below. Its saturation never acts,
        // because a mean is at most 255.
        const __m128i low = _mm_packs_epi32(of_four(0), of_four(4));
        const __m128i high = _mm_packs_epi32(of_four(8), of_four(12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + i), _mm_packus_epi16(low, high));
    }
}

}  // namespace zeq
