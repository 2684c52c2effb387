// Four cells of an RGBS grid taken apart with byte shuffles, for the files built for AVX or AVX2
// alone to include: everything here lies in an unnamed namespace, so that each of them has its own
// copy, built for its own instruction set. They are inline only so that a file may use some of
// them.
#pragma once

#include <immintrin.h>

#include "base/convert.h"

namespace zeq {
namespace {

inline constexpr size_t bytes_per_cell = 5;
inline constexpr char none = -1;  // a shuffle's index that gives 0

// The twenty bytes of four cells are read in two overlapping loads, which stay within them: the
// first has all of the first three cells, the second, four bytes further on, ends with the fourth.
inline __m128i first_bytes(const u8* first) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
}

inline __m128i bytes_after_four(const u8* first) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 4));
}

// The four levels of each of four cells in one 32-bit lane each, Gr, R, B and Gb from the lowest
// byte up, as `load_four_cells` gives them in more steps.
inline __m128i shuffle_four_cells(const u8* first) {
    const __m128i first_three = _mm_setr_epi8(0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13,  //
                                              none, none, none, none);
    const __m128i fourth = _mm_setr_epi8(none, none, none, none, none, none, none, none,  //
                                         none, none, none, none, 11, 12, 13, 14);
    return _mm_or_si128(_mm_shuffle_epi8(first_bytes(first), first_three),
                        _mm_shuffle_epi8(bytes_after_four(first), fourth));
}

// The saturation of each of four cells, alone in its 32-bit lane.
inline __m128i four_saturations(const u8* first) {
    const __m128i saturations = _mm_setr_epi8(0, none, none, none, 5, none, none, none,  //
                                              10, none, none, none, 15, none, none, none);
    return _mm_shuffle_epi8(bytes_after_four(first), saturations);
}

}  // namespace
}  // namespace zeq
