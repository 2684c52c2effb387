#include "pa/estimation/color_measure.h"

#include <algorithm>
#include <cstring>

#include "fsa/cell.h"

namespace zeq {
namespace {

// Four points at a time. The compiler does not vectorise selections among floats by itself.
constexpr size_t lane_count = 4;
using lanes = float __attribute__((vector_size(lane_count * sizeof(float))));

// `Real` is `float` or `lanes`.
template <class Real>
Real load(const float* values) {
    Real loaded;
    std::memcpy(&loaded, values, sizeof loaded);
    return loaded;
}

template <class Real>
Real larger(Real a, Real b) {
    return a > b ? a : b;
}

template <class Real>
Real smaller(Real a, Real b) {
    return a < b ? a : b;
}

// (hue x saturation)^2, both from 0 to 1 with the hue starting at red; 0 for grey and for black.
template <class Real>
Real squared_colorfulness(Real red, Real green, Real blue) {
    constexpr Real zero{};
    const auto as_divisor = [&](Real value) { return value == 0 ? zero + 1 : value; };
    const Real largest = larger(larger(red, green), blue);
    const Real chroma = largest - smaller(smaller(red, green), blue);

    const auto by_primary = [&](Real if_red, Real if_green, Real if_blue) {
        return largest == red ? if_red : largest == green ? if_green : if_blue;
    };
    const Real sextant = by_primary(zero, zero + 2, zero + 4) +
                         by_primary(green - blue, blue - red, red - green) / as_divisor(chroma);
    const Real hue = (sextant < 0 ? sextant + 6 : sextant) / 6;
    const Real colorfulness = hue * (chroma / as_divisor(largest));
    return colorfulness * colorfulness;
}

// Runs of points in the planes of `balanced_values`. All sums add the points in this order.
struct area {
    size_t first;
    size_t run_length;
    size_t run_count = 1;
    size_t stride = 0;

    [[nodiscard]] size_t point_count() const { return run_length * run_count; }

    template <class Visit>
    void for_each_run(Visit visit) const {
        for (size_t run = 0; run < run_count; ++run)
            visit(first + run * stride, first + run * stride + run_length);
    }
};

// Rows and columns after the last whole block belong to none.
area area_of(const lse_state& lse, const lse_block& block) {
    const size_t width = lse.grid_width / lse.block_columns;
    const size_t height = lse.grid_height / lse.block_rows;
    return {block.row * height * lse.grid_width + block.column * width, width, height,
            lse.grid_width};
}

void predict_frame(lse_state& lse, const lse_gains& gains) {
    const lse_channels& raw = lse.raw_values;
    const lse_colors& colors = lse.balanced_values;
    const size_t points = lse.point_count();
    for (size_t i = 0; i < points; ++i) colors.r[i] = raw.r[i] * gain_value(gains.r[i]);
    for (size_t i = 0; i < points; ++i) colors.b[i] = raw.b[i] * gain_value(gains.b[i]);
    for (size_t i = 0; i < points; ++i) {
        colors.g[i] =
            (raw.gr[i] * gain_value(gains.gr[i]) + raw.gb[i] * gain_value(gains.gb[i])) * 0.5f;
    }
}

// The gains that make the mean of `mean_count` points grey; empty when a channel is all but
// missing.
std::optional<rgb_gains> grey_balance(const lse_colors& colors, const area& points,
                                      size_t mean_count) {
    constexpr float max_gain = 8;
    if (mean_count == 0) return std::nullopt;

    float red = 0;
    float green = 0;
    float blue = 0;
    points.for_each_run([&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            red += colors.r[i];
            green += colors.g[i];
            blue += colors.b[i];
        }
    });
    const float share = 1 / to_float(mean_count);
    red *= share;
    green *= share;
    blue *= share;

    const auto [weakest, strongest] = std::minmax({red, green, blue});
    if (weakest <= 0 || strongest / weakest > max_gain) return std::nullopt;
    return rgb_gains{strongest / red, strongest / green, strongest / blue};
}

template <class Real>
Real contribution_at(const lse_colors& colors, size_t point, const rgb_gains& gains) {
    constexpr Real full_scale = Real{} + 255;
    const auto balanced = [&](std::span<const float> plane, float gain) {
        return smaller(load<Real>(&plane[point]) * gain, full_scale);
    };
    return squared_colorfulness(balanced(colors.r, gains.r), balanced(colors.g, gains.g),
                                balanced(colors.b, gains.b));
}

std::optional<float> color_measure(const lse_colors& colors, const area& points,
                                   size_t mean_count) {
    const std::optional<rgb_gains> gains = grey_balance(colors, points, mean_count);
    if (!gains) return std::nullopt;

    float sum = 0;
    points.for_each_run([&](size_t point, size_t end) {
        for (; point + lane_count <= end; point += lane_count) {
            const lanes contributions = contribution_at<lanes>(colors, point, *gains);
            for (size_t lane = 0; lane < lane_count; ++lane) sum += contributions[lane];
        }
        for (; point < end; ++point) sum += contribution_at<float>(colors, point, *gains);
    });
    return std::sqrt(sum / to_float(points.point_count()));
}

void measure_blocks(lse_state& lse, size_t table) {
    for (lse_block& block : lse.blocks) {
        const area points = area_of(lse, block);
        block.values[table] = color_measure(lse.balanced_values, points, points.point_count())
                                  .value_or(block_not_measured);
    }
}

}  // namespace

void create_hue_histograms_cd(lse_state& lse, u16 ff_confidence) {
    std::ranges::fill(lse.hue_spread, 0);
    for (lse_block& block : lse.blocks) std::ranges::fill(block.values, block_not_measured);

    const area whole_frame{0, lse.point_count()};
    const size_t unsaturated_count = lse.point_count() - lse.saturated_count;
    for (size_t table = 0; table < lse.table_count; ++table) {
        if (lse.candidate_weights[table] == 0 && lse.frame_weights[table] == 0) continue;
        predict_frame(lse, lse.candidate_gains[table]);
        const std::optional<float> spread =
            color_measure(lse.balanced_values, whole_frame, unsaturated_count);
        if (!spread) continue;
        lse.hue_spread[table] = *spread;
        if (ff_confidence < full_ff_confidence) measure_blocks(lse, table);
    }
}

}  // namespace zeq
