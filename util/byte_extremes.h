// The smallest or the largest of the sixteen unsigned bytes of a register. For any file to include,
// those built for AVX or AVX2 too: everything here lies in an unnamed namespace, so that each of
// them has its own copy, built for its own instruction set, and calls no function of the standard
// library.
#pragma once

#include <emmintrin.h>

#include "base/convert.h"

namespace zeq {
namespace {

// Halves the candidates four times, each byte picking between itself and one further up.
template <class Pick>
u8 across_bytes(__m128i bytes, Pick pick) {
    bytes = pick(bytes, _mm_srli_si128(bytes, 8));
    bytes = pick(bytes, _mm_srli_si128(bytes, 4));
    bytes = pick(bytes, _mm_srli_si128(bytes, 2));
    bytes = pick(bytes, _mm_srli_si128(bytes, 1));
    return static_cast<u8>(_mm_cvtsi128_si32(bytes));
}

inline u8 smallest_byte(__m128i bytes) {
    return across_bytes(bytes, [](__m128i a, __m128i b) { return _mm_min_epu8(a, b); });
}

inline u8 largest_byte(__m128i bytes) {
    return across_bytes(bytes, [](__m128i a, __m128i b) { return _mm_max_epu8(a, b); });
}

}  // namespace
}  // namespace zeq
