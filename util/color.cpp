/*
 * Inverts 3x3 matrices, estimates colour temperature from a chromaticity in two ways, and converts
 * RGB to HSV. The table method searches lines of equal temperature and interpolates in mired, a
 * million divided by kelvin, before `mired_to_kelvin` rounds the result. The cubic needs no table
 * but has a pole, which its two entry points treat differently. The functions share only
 * constants, so they can be called in any order.
 */
#include "util/color.h"

#include <algorithm>

namespace zeq {
namespace {

// A line of equal colour temperature in the CIE 1960 (u, v) diagram.
struct iso_line {
    float mired;
    float u;  // where it crosses the Planckian locus
    float v;
    float slope;
    float normaliser;  // 1 / sqrt(1 + slope^2)
};

// Must stay in ascending order of mired, from cold (bluish, many kelvin) to warm: `xy_to_cct`
// stops at the first line that the point has not passed.
constexpr std::array<iso_line, 31> iso_line_data{{
    {0, 0.18006f, 0.26352f, -0.24341f, 0.97163038f},
    {10, 0.18066f, 0.26589f, -0.25479f, 0.9690405f},
    {20, 0.18133f, 0.26846f, -0.26876f, 0.96572979f},
    {30, 0.18208f, 0.27119f, -0.28539f, 0.96160628f},
    {40, 0.18293f, 0.27407f, -0.30470f, 0.95657999f},
    {50, 0.18388f, 0.27709f, -0.32675f, 0.9505439f},
    {60, 0.18494f, 0.28021f, -0.35156f, 0.94339856f},
    {70, 0.18611f, 0.28342f, -0.37915f, 0.93504723f},
    {80, 0.18740f, 0.28668f, -0.40955f, 0.925398f},
    {90, 0.18880f, 0.28997f, -0.44278f, 0.9143755f},
    {100, 0.19032f, 0.29326f, -0.47888f, 0.90191676f},
    {125, 0.19462f, 0.30141f, -0.58204f, 0.86426499f},
    {150, 0.19962f, 0.30921f, -0.70471f, 0.8174191f},
    {175, 0.20525f, 0.31647f, -0.84901f, 0.762311578f},
    {200, 0.21142f, 0.32312f, -1.0182f, 0.70070165f},
    {225, 0.21807f, 0.32909f, -1.2168f, 0.63492355f},
    {250, 0.22511f, 0.33439f, -1.4512f, 0.56741469f},
    {275, 0.23247f, 0.33904f, -1.7298f, 0.50048771f},
    {300, 0.24010f, 0.34308f, -2.0637f, 0.436068088f},
    {325, 0.24792f, 0.34655f, -2.4681f, 0.3755177f},
    {350, 0.25591f, 0.34951f, -2.9641f, 0.31966851f},
    {375, 0.26400f, 0.35200f, -3.5814f, 0.26893358f},
    {400, 0.27218f, 0.35407f, -4.3633f, 0.22339252f},
    {425, 0.28039f, 0.35577f, -5.3762f, 0.182868451f},
    {450, 0.28863f, 0.35714f, -6.7262f, 0.14705601f},
    {475, 0.29685f, 0.35823f, -8.5955f, 0.11556052f},
    {500, 0.30505f, 0.35907f, -11.324f, 0.087965693f},
    {525, 0.31320f, 0.35968f, -15.628f, 0.063857119f},
    {550, 0.32129f, 0.36011f, -23.325f, 0.042833108f},
    {575, 0.32931f, 0.36038f, -40.770f, 0.024520464f},
    {600, 0.33724f, 0.36051f, -116.45f, 0.0085870599f},
}};

constexpr i32 coldest_cct = 100000;

// McCamy's cubic is a function of the inverse slope of the line from this point.
constexpr float epicentre_x = 0.332f;
constexpr float epicentre_y = 0.1858f;

// Zero mired divides to infinity, which ends as the largest `i32` and is replaced by
// `coldest_cct`. At the other end, 600 mired gives 1666.67 + 0.5, truncated to 1667.
i32 mired_to_kelvin(float mired) {
    const i32 kelvin = trunc_to<i32>(1e6f / mired + 0.5f);
    return kelvin == std::numeric_limits<i32>::max() ? coldest_cct : kelvin;
}

}  // namespace

// Divides the adjugate, the transposed matrix of cofactors, by the determinant. For a diagonal of
// 2, 4, 5 the first element is 20 / 40 = 0.5.
matrix_3x3 invert_3x3_matrix(const matrix_3x3& matrix) {
    constexpr double min_determinant = 1e-6;
    const auto [a, b, c, d, e, f, g, h, i] = matrix;
    matrix_3x3 inverse{e * i - f * h, c * h - b * i, b * f - c * e,  //
                       f * g - d * i, a * i - c * g, c * d - a * f,  //
                       d * h - e * g, b * g - a * h, a * e - b * d};

    // The first row times the first column of the adjugate, which reuses three cofactors already
    // computed.
    float determinant = a * inverse[0] + (inverse[3] * b + inverse[6] * c);
    if (std::abs(determinant) < min_determinant) {
        // Keeps the sign, so -1e-9 becomes -1e-6, and an exact zero becomes positive. The
        // reciprocal thus stays within about a million either way.
        determinant = to_float(determinant < 0 ? -min_determinant : min_determinant);
    }
    const float reciprocal = 1 / determinant;
    for (float& element : inverse) element *= reciprocal;
    return inverse;
}

i32 xy_to_cct(float x, float y) {
    const float scale = 1 / (1.5f - x + 6 * y);
    const float u = 2 * x * scale;
    const float v = 3 * y * scale;
    // The offset is measured along v, not at right angles to the line. It is positive on the warm
    // side, because the slopes are all negative and u grows with warmth.
    const auto offset_from = [&](const iso_line& line) {
        return (v - line.v) - line.slope * (u - line.u);
    };

    if (offset_from(iso_line_data.front()) < 0) return coldest_cct;
    for (size_t i = 1; i < iso_line_data.size(); ++i) {
        const iso_line& colder = iso_line_data[i - 1];
        const iso_line& warmer = iso_line_data[i];
        if (offset_from(warmer) < 0) {
            // The normalisers turn both offsets into perpendicular distances, so that lines of
            // different slope compare. `past_colder` is at least 0 here and `past_warmer` below 0,
            // so the divisor is positive and the fraction lies from 0 to 1. Distances of 0.003 and
            // -0.001 between 200 and 225 mired give 200 + 25 * 0.75 = 218.75, or 4571 kelvin.
            const float past_colder = offset_from(colder) * colder.normaliser;
            const float past_warmer = offset_from(warmer) * warmer.normaliser;
            return mired_to_kelvin(colder.mired + (warmer.mired - colder.mired) * past_colder /
                                                      (past_colder - past_warmer));
        }
    }
    // Reached by points on or past the warmest line, and by NaN, which fails every comparison
    // above.
    return mired_to_kelvin(iso_line_data.back().mired);
}

i32 xy_to_cct_cubic(float x, float y) {
    const float n = y == epicentre_y ? 1e6f : (x - epicentre_x) / (y - epicentre_y);
    const float inner = n * (449 * n - 3525);
    // The constant includes one half, so that truncation rounds.
    return trunc_to<i32>(5520.83 - n * (inner + 6823.3));
}

i32 xy_to_cct_fast(float x, float y) {
    // Only the exact `float` value of the pole gives 0; its neighbours go through the cubic and
    // may saturate.
    return y == epicentre_y ? 0 : xy_to_cct_cubic(x, y);
}

hsv_color rgb2hsv(float red, float green, float blue) {
    const float largest = std::max({red, green, blue});
    const float chroma = largest - std::min({red, green, blue});
    // Grey has no hue, and going on would divide by zero.
    if (chroma == 0) return {.value = largest};

    float sextant = 0;
    // The order of the tests settles ties, and `rgb2hsv_lanes` gives red and then green the same
    // precedence, so change both together. For (0.2, 0.8, 0.4) green leads: 0.2 / 0.6 + 2 = 2.333,
    // a hue of 0.389.
    if (largest == red) {
        sextant = (green - blue) / chroma;
    } else if (largest == green) {
        sextant = (blue - red) / chroma + 2;
    } else {
        sextant = (red - green) / chroma + 4;
    }
    // Only the red case with more blue than green goes below zero: (1, 0, 0.5) gives -0.5, which
    // wraps to 5.5.
    if (sextant < 0) sextant += 6;
    // With negative inputs the largest can be zero or less while the chroma is not zero; the
    // saturation is then 0.
    return {sextant * 0.16666667f, largest > 0 ? chroma / largest : 0, largest};
}

}  // namespace zeq
