#include "sim/hardware.h"

namespace sim {
namespace {

// By the thin-lens law, travel times (distance - focal length) is this constant, in um x mm.
constexpr float lens_constant = 1000 * lens_model::focal_length_mm * lens_model::focal_length_mm;

// Between the module's counting and one that rises towards near, either way.
float recounted(const lens_model& lens, float position) {
    return lens.inverted ? lens_model::upper_limit - position : position;
}

}  // namespace

float travel_um(float distance_mm) {
    return lens_constant / (distance_mm - lens_model::focal_length_mm);
}

float focus_position(const lens_model& lens, float distance_mm) {
    return recounted(lens, lens_model::infinity_position + travel_um(distance_mm));
}

float distance_in_focus_mm(const lens_model& lens, float position) {
    const float travel = recounted(lens, position) - lens_model::infinity_position;
    if (travel <= 0) return std::numeric_limits<float>::infinity();
    return lens_constant / travel + lens_model::focal_length_mm;
}

float squared_radius(float x, float y) {
    constexpr float width = array_width;
    constexpr float height = array_height;
    const float across = (2 * x - 1) * width;
    const float down = (2 * y - 1) * height;
    return (across * across + down * down) / (width * width + height * height);
}

rgb shading_strength(const illuminant& light) {
    const rgb powers = band_powers({.cct = light.cct});
    return {0.35f + 0.16f * light.infrared * powers.r / powers.g, 0.35f, 0.33f};
}

}  // namespace sim
