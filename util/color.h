// Colour temperatures, colour spaces and the order of Bayer channels.
#pragma once

#include <oq_zeq_lsc.h>

#include <array>
#include <optional>

#include "base/convert.h"

namespace zeq {

using matrix_3x3 = std::array<float, 9>;  // row-major
inline constexpr matrix_3x3 identity_3x3{1, 0, 0, 0, 1, 0, 0, 0, 1};

// The determinant is kept away from zero, so a singular matrix gives a large but finite result.
matrix_3x3 invert_3x3_matrix(const matrix_3x3& matrix);

// The correlated colour temperature, in kelvin, of a CIE 1931 chromaticity by Robertson's method:
// 1667 beyond the warm end of its table and 100000 beyond the cold end.
i32 xy_to_cct(float x, float y);

// The same by McCamy's cubic, saturated. The cubic has a pole at y = 0.1858, where the first form
// answers 0 and the second a value far below zero.
i32 xy_to_cct_fast(float x, float y);
i32 xy_to_cct_cubic(float x, float y);

struct hsv_color {
    float hue = 0;         // 0 to 1: red at 0, green at 1/3, blue at 2/3
    float saturation = 0;  // 0 to 1
    float value = 0;       // in the scale of the input
};

hsv_color rgb2hsv(float red, float green, float blue);

// Where each channel stands among four planes or values.
struct bayer_positions {
    size_t gr;
    size_t r;
    size_t b;
    size_t gb;
};

// Empty for an order that does not exist.
constexpr std::optional<bayer_positions> positions_in(oq_zeq_color_order order) {
    switch (order) {
        case oq_zeq_color_order_swap_pairs:
            return bayer_positions{.gr = 0, .r = 1, .b = 2, .gb = 3};
        case oq_zeq_color_order_identity:
            return bayer_positions{.gr = 1, .r = 0, .b = 3, .gb = 2};
        case oq_zeq_color_order_reverse:
            return bayer_positions{.gr = 2, .r = 3, .b = 0, .gb = 1};
        case oq_zeq_color_order_swap_halves:
            return bayer_positions{.gr = 3, .r = 2, .b = 1, .gb = 0};
    }
    return std::nullopt;
}

}  // namespace zeq
