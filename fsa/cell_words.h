// The levels of RGBS cells held one cell to a 32-bit word, Gr, R, B and Gb from the lowest byte up,
// as `load_four_cells` and `shuffle_four_cells` give them, taken apart four or eight words at a
// time. For any file to include, those built for AVX or AVX2 too: everything here lies in an
// unnamed namespace, so that each of them has its own copy, built for its own instruction set, and
// nothing here calls a function of the standard library.
#pragma once

#include <emmintrin.h>

#include "util/lane_types.h"

namespace zeq {
namespace {

// The words of eight cells, in the files built for AVX2.
using eight_cell_words = u32 __attribute__((vector_size(8 * sizeof(u32))));

// `Words` is `u32_lanes` or `eight_cell_words`.
template <class Words>
struct cell_word_levels {
    Words red;
    Words greens;  // Gr + Gb, 0 to 510
    Words blue;

    // The mean of the two greens, truncated as `rgbs_green` does.
    [[nodiscard]] Words green() const { return greens >> 1; }
};

template <class Words>
cell_word_levels<Words> split_cell_words(Words cells) {
    constexpr u32 level_bits = 0xFF;
    return {(cells >> 8) & level_bits, (cells & level_bits) + (cells >> 24),
            (cells >> 16) & level_bits};
}

// The mean levels of four cells, stored at `r`, `g` and `b`.
inline void store_four_levels(__m128i cells, u32* r, u32* g, u32* b) {
    const cell_word_levels<u32_lanes> levels =
        split_cell_words(__builtin_bit_cast(u32_lanes, cells));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r), __builtin_bit_cast(__m128i, levels.red));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g), __builtin_bit_cast(__m128i, levels.green()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b), __builtin_bit_cast(__m128i, levels.blue));
}

}  // namespace
}  // namespace zeq
