// Light and colour. The spectrum is reduced to three bands: a light is a black body sampled in
// them, a surface reflects a share of each, and each channel of the sensor collects mostly its own
// band and a little of the others.
#pragma once

#include <array>

#include "sim/bytes.h"

namespace sim {

struct rgb {
    float r = 0;
    float g = 0;
    float b = 0;
};

constexpr rgb grey(float reflectance) {
    return {reflectance, reflectance, reflectance};
}

inline constexpr rgb mid_grey = grey(0.18f);
inline constexpr rgb skin{0.36f, 0.24f, 0.17f};
inline constexpr rgb sky_blue{0.12f, 0.22f, 0.50f};
inline constexpr rgb foliage{0.09f, 0.18f, 0.05f};

struct illuminant {
    float cct = 5000;    // kelvin, 1500 to 15000
    float tint = 1;      // factor on the green band; above 1 is greener than a black body
    float infrared = 1;  // relative to a black body; changes the lens shading, not the colour
};

struct chromaticity {
    float r_per_g = 0;
    float b_per_g = 0;
};

struct cie_xy {
    float x = 0;
    float y = 0;
};

// The power in each band, scaled so that a white surface gives (R + 2 G + B) / 4 = 1 on the sensor.
rgb band_powers(const illuminant& light);

// What the sensor's channels collect of light with these band powers, off this surface.
rgb sensor_response(const rgb& powers, const rgb& reflectance);

// The truth that white balance looks for.
chromaticity white_point(const illuminant& light);

// The row-major matrix that turns white-balanced sensor colours back into reflectances.
std::array<float, 9> color_matrix(const illuminant& light);

// CIE 1931 chromaticity of a black body.
cie_xy black_body_xy(float cct);

}  // namespace sim
