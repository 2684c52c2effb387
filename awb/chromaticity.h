// Points of the chromaticity plane, where x is red over green and y is blue over green.
#pragma once

#include <oq_cmc_parser.h>
#include <oq_zeq_awb.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "util/color.h"
#include "util/maker_note.h"
#include "util/polygon.h"

namespace zeq {

// Balances nothing; it also stands for a white point that is not known.
inline constexpr polygon_point neutral_white{1, 1};

constexpr polygon_point operator+(polygon_point a, polygon_point b) {
    return {a.x + b.x, a.y + b.y};
}

constexpr polygon_point operator-(polygon_point a, polygon_point b) {
    return {a.x - b.x, a.y - b.y};
}

constexpr polygon_point operator*(float factor, polygon_point point) {
    return {factor * point.x, factor * point.y};
}

constexpr polygon_point operator/(polygon_point point, float divisor) {
    return {point.x / divisor, point.y / divisor};
}

constexpr polygon_point midpoint(polygon_point a, polygon_point b) {
    return 0.5f * (a + b);
}

// A share above 1 extrapolates beyond `a`.
constexpr polygon_point mix(float share_of_a, polygon_point a, polygon_point b) {
    return share_of_a * a + (1 - share_of_a) * b;
}

// The corners of the box that two points span.
constexpr polygon_point lower_corner(polygon_point a, polygon_point b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y)};
}

constexpr polygon_point upper_corner(polygon_point a, polygon_point b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y)};
}

inline float distance_between(polygon_point a, polygon_point b) {
    const polygon_point step = a - b;
    return std::sqrt(step.x * step.x + step.y * step.y);
}

inline bool is_finite(polygon_point point) {
    return std::isfinite(point.x) && std::isfinite(point.y);
}

// Every light gives some red and some blue to go with its green.
inline bool is_white_of_a_light(polygon_point point) {
    return is_finite(point) && point.x > 0 && point.y > 0;
}

constexpr polygon_point from_q10(oq_cmc_chromaticity stored) {
    return {from_fixed<10>(stored.r_per_g), from_fixed<10>(stored.b_per_g)};
}

// By the reciprocal of `green`, which can differ from a division in the last bit.
constexpr polygon_point chromaticity_of(float red, float green, float blue) {
    return 1 / green * polygon_point{red, blue};
}

// The red, green and blue that `matrix` makes of the colour with this chromaticity and green 1.
constexpr std::array<float, 3> transform(const matrix_3x3& matrix, polygon_point color) {
    const auto row = [&](size_t first) {
        return matrix[first] * color.x + matrix[first + 1] + matrix[first + 2] * color.y;
    };
    return {row(0), row(3), row(6)};
}

constexpr polygon_point accurate_white(const oq_zeq_awb_results& result) {
    return {result.accurate_r_per_g, result.accurate_b_per_g};
}

constexpr void set_accurate_white(oq_zeq_awb_results& result, polygon_point white) {
    result.accurate_r_per_g = white.x;
    result.accurate_b_per_g = white.y;
}

constexpr void set_final_white(oq_zeq_awb_results& result, polygon_point white) {
    result.final_r_per_g = white.x;
    result.final_b_per_g = white.y;
}

constexpr bool is_set(oq_zeq_cct_range range) {
    return range.min_cct != 0 || range.max_cct != 0;
}

inline void add_point_note(oq_mkn_handle mkn, note id, polygon_point point) {
    add_note(mkn, id, std::array{point.x, point.y});
}

}  // namespace zeq
