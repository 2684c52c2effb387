/*
 * Models light, surfaces and sensor channels as products and sums over three bands. Black-body
 * powers, scaled to a common white level, pass through the sensitivities to give a sensor colour;
 * the white point and the colour matrix are derived from those same powers, so they agree with
 * what the sensor model yields. The black-body chromaticity is separate and uses a fitted curve
 * instead of the bands.
 */
#include "sim/color.h"

#include "sim/math.h"

namespace sim {
namespace {

constexpr rgb band_wavelengths_nm{610, 540, 455};

// The sensitivity of the red, green and blue channel to each band.
constexpr std::array<rgb, 3> sensitivities{
    {{0.52f, 0.09f, 0.01f}, {0.12f, 0.76f, 0.12f}, {0.02f, 0.13f, 0.48f}}};

rgb times(const rgb& a, const rgb& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}

float dot(const rgb& a, const rgb& b) {
    return a.r * b.r + a.g * b.g + a.b * b.b;
}

rgb cross(const rgb& a, const rgb& b) {
    return {a.g * b.b - a.b * b.g, a.b * b.r - a.r * b.b, a.r * b.g - a.g * b.r};
}

// Planck's law, without its constant factor.
float black_body_power(float wavelength_nm, float cct) {
    constexpr double second_radiation_constant_um_k = 14388;
    const double um = wavelength_nm / 1000.0;
    // The exponent grows towards short waves and low temperatures. At 455 nm and 1500 K it is
    // 14388 / (0.455 * 1500), about 21, well inside the range that `exponential` accepts.
    const double occupancy = 1 / (exponential(second_radiation_constant_um_k / (um * cct)) - 1);
    return zeq::to_float(occupancy / (um * um * um * um * um));
}

}  // namespace

rgb sensor_response(const rgb& powers, const rgb& reflectance) {
    const rgb reflected = times(powers, reflectance);
    return {dot(sensitivities[0], reflected), dot(sensitivities[1], reflected),
            dot(sensitivities[2], reflected)};
}

rgb band_powers(const illuminant& light) {
    const rgb powers{black_body_power(band_wavelengths_nm.r, light.cct),
                     black_body_power(band_wavelengths_nm.g, light.cct) * light.tint,
                     black_body_power(band_wavelengths_nm.b, light.cct)};
    const rgb white = sensor_response(powers, grey(1));
    // The response is linear in the powers, so one common factor sets the level and leaves the
    // colour alone. The weighted sum becomes 4, and its quarter 1.
    return times(powers, grey(4 / (white.r + 2 * white.g + white.b)));
}

chromaticity white_point(const illuminant& light) {
    const rgb white = sensor_response(band_powers(light), grey(1));
    return {white.r / white.g, white.b / white.g};
}

std::array<float, 9> color_matrix(const illuminant& light) {
    // The rows of the matrix from reflectance to balanced sensor colour, which is then inverted.
    const rgb powers = band_powers(light);
    std::array<rgb, 3> rows;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Dividing by the channel's response to white makes each row sum to 1, so a grey surface
        // of 0.18 gives 0.18 in every channel.
        rows[i] = times(times(sensitivities[i], powers), grey(1 / dot(sensitivities[i], powers)));
    }
    const float determinant = dot(rows[0], cross(rows[1], rows[2]));
    std::array<float, 9> inverse{};
    for (size_t i = 0; i < rows.size(); ++i) {
        // A column of the inverse is the cross product of the other two rows over the determinant.
        // Taking them in cyclic order, rows 2 and 0 for column 1, keeps the sign right.
        const rgb column = cross(rows[(i + 1) % 3], rows[(i + 2) % 3]);
        inverse[i] = column.r / determinant;
        inverse[3 + i] = column.g / determinant;
        inverse[6 + i] = column.b / determinant;
    }
    return inverse;
}

cie_xy black_body_xy(float cct) {
    // Krystek's rational approximation of the locus in CIE 1960 coordinates.
    const double t = cct;
    const double u = (0.860117757 + 1.54118254e-4 * t + 1.28641212e-7 * t * t) /
                     (1 + 8.42420235e-4 * t + 7.08145163e-7 * t * t);
    const double v = (0.317398726 + 4.22806245e-5 * t + 4.20481691e-8 * t * t) /
                     (1 - 2.89741816e-5 * t + 1.61456053e-7 * t * t);
    // Converts CIE 1960 u and v to x and y: u = 0.2 and v = 0.3 give a divisor of 2, hence x = 0.3
    // and y = 0.3.
    const double divisor = 2 * u - 8 * v + 4;
    return {zeq::to_float(3 * u / divisor), zeq::to_float(2 * v / divisor)};
}

}  // namespace sim
