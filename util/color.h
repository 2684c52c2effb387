// Colour temperatures, colour spaces and the order of Bayer channels.
#pragma once

#include <oq_zeq_lsc.h>

#include <array>
#include <optional>

#include "base/convert.h"
#include "util/lanes.h"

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

// Four colours at a time, each lane exactly as `rgb2hsv` gives it.
struct hsv_lanes {
    float_lanes hue;
    float_lanes saturation;
    float_lanes value;
};

inline hsv_lanes rgb2hsv_lanes(float_lanes red, float_lanes green, float_lanes blue) {
    const float_lanes largest = lanes_max(lanes_max(red, green), blue);
    const float_lanes chroma = largest - lanes_min(lanes_min(red, green), blue);
    const int_lanes grey = chroma == all_lanes(0);
    // Grey lanes divide by 1 instead of 0; their hue and saturation are 0 whatever they give.
    const float_lanes divisor = lanes_select(grey, all_lanes(1), chroma);
    const float_lanes from_red = (green - blue) / divisor;
    const float_lanes from_green = (blue - red) / divisor + all_lanes(2);
    const float_lanes from_blue = (red - green) / divisor + all_lanes(4);
    float_lanes sextant = lanes_select(largest == green, from_green, from_blue);
    sextant = lanes_select(largest == red, from_red, sextant);
    sextant = lanes_select(sextant < all_lanes(0), sextant + all_lanes(6), sextant);

    const int_lanes lit = largest > all_lanes(0);
    const float_lanes saturation =
        lanes_select(lit, chroma / lanes_select(lit, largest, all_lanes(1)), all_lanes(0));
    return {lanes_select(grey, all_lanes(0), sextant * all_lanes(0.16666667f)),
            lanes_select(grey, all_lanes(0), saturation), largest};
}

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
