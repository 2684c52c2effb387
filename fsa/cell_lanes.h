// Cells of an RGBS grid, four at a time. For this folder only.
#pragma once

#include <emmintrin.h>

#include <array>
#include <cstring>

#include "fsa/cell.h"

namespace zeq {

// The first four bytes of a cell are its four levels, Gr, R, B and Gb from the lowest byte up, so
// that each of four cells fills one 32-bit lane, in four copies that any processor runs. Nothing
// past the fourth cell's levels is read.
inline __m128i load_four_cells(const oq_zeq_rgbs_cell* first) {
    std::array<i32, 4> levels{};
    for (size_t i = 0; i < levels.size(); ++i) std::memcpy(&levels[i], &first[i], sizeof(i32));
    return _mm_setr_epi32(levels[0], levels[1], levels[2], levels[3]);
}

}  // namespace zeq
