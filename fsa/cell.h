// The levels of one cell of an RGBS grid, as measured and as the pipeline renders them.
#pragma once

#include <oq_zeq_statistics.h>

#include <span>

#include "util/color.h"

namespace zeq {

struct rgb_gains {
    float r = 1;
    float g = 1;
    float b = 1;
};

constexpr u8 rgbs_green(const oq_zeq_rgbs_cell& cell) {
    return wrap_to<u8>((cell.avg_gr + cell.avg_gb) >> 1);
}

constexpr u8 rgbs_luminance(const oq_zeq_rgbs_cell& cell) {
    return wrap_to<u8>((cell.avg_gr + cell.avg_r + cell.avg_b + cell.avg_gb) >> 2);
}

// `rgbs_luminance` of each cell, sixteen at a time. `levels` has room for all.
void rgbs_luminances(std::span<const oq_zeq_rgbs_cell> cells, u8* levels);

// (R + 2 G + B) / 4, 0 to 255, after the gains, truncation to whole levels, and the matrix.
i32 calculate_wb_cc_luminance_value(const oq_zeq_rgbs_cell& cell, const rgb_gains& gains,
                                    const matrix_3x3& matrix);

}  // namespace zeq
