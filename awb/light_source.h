// What the characterisation says about the light that has a given white point.
#pragma once

#include <optional>

#include "fsa/color_matrices.h"
#include "util/polygon.h"

namespace zeq {

// Kelvin; 0 when it is not known.
inline u32 awb_cct_of(const fsa_frame& frame, polygon_point white) {
    return saturate_to<u32>(sensor_rgb_to_cct(&frame, white.x, white.y));
}

// The colour matrix and its inverse; none when the characterised ones were left empty.
inline std::optional<fsa_weighted_ccm> awb_color_matrices_at(const fsa_frame& frame,
                                                             polygon_point white) {
    const fsa_weighted_ccm blend = fsa_calculate_weighted_ccm(
        fsa_ccm_table_of(&frame), white.x, white.y, ccm_selector::matrix_and_inverse);
    if (blend.matrix[0] == 0) return std::nullopt;
    return blend;
}

}  // namespace zeq
