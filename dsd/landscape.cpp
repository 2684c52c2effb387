// Landscape: daylight, a distant focus, and blue sky in the top third of the frame.
#include <algorithm>

#include "dsd/detectors.h"
#include "fsa/light.h"

namespace zeq {
namespace {

// The sky is judged as a typical sensor renders it in daylight, not through the frame's own white
// balance.
constexpr rgb_gains daylight_gains{.r = 1.473755f, .g = 1, .b = 1.450592f};
constexpr matrix_3x3 sensorRGB2sRGB{
    2.057098f,  -0.772034f, -0.285049f,  // red
    -0.401871f, 1.559662f,  -0.157837f,  // green
    -0.070908f, -0.522766f, 1.593658f,   // blue
};

struct color {
    float r = 0;
    float g = 0;
    float b = 0;
};

color balanced_top_third(std::span<const oq_zeq_rgbs_cell> cells) {
    constexpr float full_scale = 255;
    color sum;
    for (const oq_zeq_rgbs_cell& cell : cells.first(cells.size() / 3)) {
        sum.r += to_float(cell.avg_r);
        sum.g += to_float(rgbs_green(cell));
        sum.b += to_float(cell.avg_b);
    }
    const float per_cell = 1 / (to_float(cells.size()) * (1.0f / 3));
    return {std::min(daylight_gains.r * per_cell * sum.r, full_scale),
            std::min(daylight_gains.g * per_cell * sum.g, full_scale),
            std::min(daylight_gains.b * per_cell * sum.b, full_scale)};
}

// Red and green stay at 1 or above, since blue is divided by them.
color to_srgb(const color& balanced) {
    const auto channel = [&](size_t row, float least) {
        const float* const weights = &sensorRGB2sRGB[3 * row];
        return std::max(weights[0] * balanced.r + weights[1] * balanced.g + weights[2] * balanced.b,
                        least);
    };
    return {channel(0, 1), channel(1, 1), channel(2, 0)};
}

bool has_blue_sky(grid_view<const oq_zeq_rgbs_cell> grid) {
    constexpr float min_blue_per_red = 1.5f;
    constexpr float min_blue_per_green = 1.25f;
    if (grid.empty()) return false;
    const color sky = to_srgb(balanced_top_third(grid.cells()));
    return sky.b / sky.r >= min_blue_per_red && sky.b / sky.g >= min_blue_per_green;
}

}  // namespace

oq_zeq_scene is_scene_landscape(const scene_query& query) {
    constexpr i32 daylight_lux = 20000;
    const bool is_bright = fsa_lux_level_estimate(query.frame) > daylight_lux;
    const bool is_distant =
        query.af_results != nullptr && query.af_results->focus_distance_mm > distant_focus_mm;
    const bool found = is_bright && is_distant && has_blue_sky(fsa_rgbs_cells(query.frame));
    return found ? oq_zeq_scene_landscape : oq_zeq_scene_none;
}

}  // namespace zeq
