/*
 * Averages the four levels of each cell into one byte, sixteen cells a round. Four loads of four
 * cells become vectors of 32-bit means, and two packing steps narrow them to sixteen bytes in cell
 * order. The cells left over go through the scalar `rgbs_luminance`, which truncates in the same
 * way.
 */
#include "fsa/cell.h"

#include "fsa/cell_lanes.h"

namespace zeq {
namespace {

// Each sum of two levels, and then of all four, stays within its 16 bits.
__m128i lane_luminances(__m128i cells) {
    const __m128i even_bytes = _mm_set1_epi32(0x00FF00FF);
    const __m128i pairs = _mm_add_epi32(_mm_and_si128(cells, even_bytes),
                                        _mm_and_si128(_mm_srli_epi32(cells, 8), even_bytes));
    // The upper half of each lane keeps a partial sum, so the mask must come before the shift.
    // Levels 10, 20, 30 and 41 add up to 101 and give 25.
    const __m128i sums = _mm_add_epi32(pairs, _mm_srli_epi32(pairs, 16));
    return _mm_srli_epi32(_mm_and_si128(sums, _mm_set1_epi32(0xFFFF)), 2);
}

}  // namespace

void rgbs_luminances(std::span<const oq_zeq_rgbs_cell> cells, u8* levels) {
    constexpr size_t step = 16;
    size_t i = 0;
    for (; i + step <= cells.size(); i += step) {
        const oq_zeq_rgbs_cell* const first = &cells[i];
        const __m128i low = _mm_packs_epi32(lane_luminances(load_four_cells(first)),
                                            lane_luminances(load_four_cells(first + 4)));
        const __m128i high = _mm_packs_epi32(lane_luminances(load_four_cells(first + 8)),
                                             lane_luminances(load_four_cells(first + 12)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + i), _mm_packus_epi16(low, high));
    }
    for (; i < cells.size(); ++i) levels[i] = rgbs_luminance(cells[i]);
}

}  // namespace zeq
