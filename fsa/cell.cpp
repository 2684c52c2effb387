#include "fsa/cell.h"

#include <emmintrin.h>

#include <array>
#include <cstring>

namespace zeq {
namespace {

constexpr size_t cell_bytes = sizeof(oq_zeq_rgbs_cell);

// The first four bytes of a cell are its four levels, so that each cell fills one 32-bit lane.
__m128i four_cells(const u8* first) {
    std::array<i32, 4> levels{};
    for (size_t i = 0; i < levels.size(); ++i)
        std::memcpy(&levels[i], first + i * cell_bytes, sizeof(i32));
    return _mm_setr_epi32(levels[0], levels[1], levels[2], levels[3]);
}

// Each sum of two levels, and then of all four, stays within its 16 bits.
__m128i lane_luminances(__m128i cells) {
    const __m128i even_bytes = _mm_set1_epi32(0x00FF00FF);
    const __m128i pairs = _mm_add_epi32(_mm_and_si128(cells, even_bytes),
                                        _mm_and_si128(_mm_srli_epi32(cells, 8), even_bytes));
    const __m128i sums = _mm_add_epi32(pairs, _mm_srli_epi32(pairs, 16));
    return _mm_srli_epi32(_mm_and_si128(sums, _mm_set1_epi32(0xFFFF)), 2);
}

}  // namespace

void rgbs_luminances(std::span<const oq_zeq_rgbs_cell> cells, u8* levels) {
    constexpr size_t step = 16;
    const u8* const bytes = reinterpret_cast<const u8*>(cells.data());
    size_t i = 0;
    for (; i + step <= cells.size(); i += step) {
        const u8* const first = bytes + i * cell_bytes;
        const __m128i low = _mm_packs_epi32(lane_luminances(four_cells(first)),
                                            lane_luminances(four_cells(first + 4 * cell_bytes)));
        const __m128i high = _mm_packs_epi32(lane_luminances(four_cells(first + 8 * cell_bytes)),
                                             lane_luminances(four_cells(first + 12 * cell_bytes)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + i), _mm_packus_epi16(low, high));
    }
    for (; i < cells.size(); ++i) levels[i] = rgbs_luminance(cells[i]);
}

}  // namespace zeq
