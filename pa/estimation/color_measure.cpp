#include "pa/estimation/color_measure.h"

#include <algorithm>
#include <cstring>

#include "fsa/cell.h"
#include "util/lane_types.h"

namespace zeq {
namespace {

// `Real` is `float` or `float_lanes`, four points at a time: the compiler does not vectorise
// selections among floats by itself.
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

// The frame is measured as a whole and block by block. Both take the points in the frame's order,
// which within a block is the block's own, row by row: so each sum adds its points as it would
// alone, while the sums of the frame and of a block run side by side.
constexpr size_t no_block = lse_block_count;

// Calls `visit(begin, end, block)` for the runs of each grid row in turn, `block` being the index
// of the block that the run belongs to, or `no_block`. Rows and columns after the last whole block
// belong to none.
template <class Visit>
void for_each_run(const lse_state& lse, Visit visit) {
    const size_t width = lse.grid_width;
    const size_t block_width = width / lse.block_columns;
    const size_t block_height = lse.grid_height / lse.block_rows;
    const size_t block_rows = block_width == 0 ? 0 : block_height * lse.block_rows;
    for (size_t y = 0; y < lse.grid_height; ++y) {
        const size_t row = y * width;
        size_t column = 0;
        if (y < block_rows) {
            const size_t first_block = y / block_height * lse.block_columns;
            for (size_t k = 0; k < lse.block_columns; ++k, column += block_width)
                visit(row + column, row + column + block_width, first_block + k);
        }
        if (column < width) visit(row + column, row + width, no_block);
    }
}

size_t block_point_count(const lse_state& lse) {
    return size_t{lse.grid_width} / lse.block_columns * (lse.grid_height / lse.block_rows);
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

struct colour_sums {
    float red = 0;
    float green = 0;
    float blue = 0;

    void add(const lse_colors& colors, size_t point) {
        red += colors.r[point];
        green += colors.g[point];
        blue += colors.b[point];
    }
};

// The gains that make the mean of `mean_count` points grey; empty when a channel is all but
// missing.
std::optional<rgb_gains> grey_balance(colour_sums sums, size_t mean_count) {
    constexpr float max_gain = 8;
    if (mean_count == 0) return std::nullopt;
    const float share = 1 / to_float(mean_count);
    sums.red *= share;
    sums.green *= share;
    sums.blue *= share;

    const auto [weakest, strongest] = std::minmax({sums.red, sums.green, sums.blue});
    if (weakest <= 0 || strongest / weakest > max_gain) return std::nullopt;
    return rgb_gains{strongest / sums.red, strongest / sums.green, strongest / sums.blue};
}

struct colour_balances {
    std::optional<rgb_gains> frame;
    std::array<std::optional<rgb_gains>, lse_block_count> blocks{};
};

colour_balances balance(const lse_state& lse, size_t frame_mean_count, bool with_blocks) {
    const lse_colors& colors = lse.balanced_values;
    colour_sums frame;
    std::array<colour_sums, lse_block_count> blocks{};
    for_each_run(lse, [&](size_t begin, size_t end, size_t block) {
        if (!with_blocks || block == no_block) {
            for (size_t i = begin; i < end; ++i) frame.add(colors, i);
            return;
        }
        colour_sums own = blocks[block];
        for (size_t i = begin; i < end; ++i) {
            frame.add(colors, i);
            own.add(colors, i);
        }
        blocks[block] = own;
    });

    colour_balances balances{.frame = grey_balance(frame, frame_mean_count)};
    if (with_blocks) {
        for (size_t block = 0; block < blocks.size(); ++block)
            balances.blocks[block] = grey_balance(blocks[block], block_point_count(lse));
    }
    return balances;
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

// Adds the contributions of the points from `begin` to `end` under each set of gains to its sum.
template <size_t Count>
void add_contributions(const lse_colors& colors, size_t begin, size_t end,
                       const std::array<const rgb_gains*, Count>& gains,
                       std::array<float, Count>& sums) {
    size_t point = begin;
    for (; point + lane_count <= end; point += lane_count) {
        std::array<float_lanes, Count> contributions;
        for (size_t area = 0; area < Count; ++area)
            contributions[area] = contribution_at<float_lanes>(colors, point, *gains[area]);
        for (size_t lane = 0; lane < lane_count; ++lane) {
            for (size_t area = 0; area < Count; ++area) sums[area] += contributions[area][lane];
        }
    }
    for (; point < end; ++point) {
        for (size_t area = 0; area < Count; ++area)
            sums[area] += contribution_at<float>(colors, point, *gains[area]);
    }
}

// The root mean square colourfulness of the frame under `frame_gains`, and of each block with
// gains under its own; a block without stays unmeasured.
float measure(lse_state& lse, size_t table, const rgb_gains& frame_gains,
              const colour_balances& balances, bool with_blocks) {
    const lse_colors& colors = lse.balanced_values;
    float frame = 0;
    std::array<float, lse_block_count> blocks{};
    for_each_run(lse, [&](size_t begin, size_t end, size_t block) {
        if (!with_blocks || block == no_block || !balances.blocks[block]) {
            std::array sums{frame};
            add_contributions<1>(colors, begin, end, {&frame_gains}, sums);
            frame = sums[0];
            return;
        }
        std::array sums{frame, blocks[block]};
        add_contributions<2>(colors, begin, end, {&frame_gains, &*balances.blocks[block]}, sums);
        frame = sums[0];
        blocks[block] = sums[1];
    });

    if (with_blocks) {
        const auto points = to_float(block_point_count(lse));
        for (size_t block = 0; block < blocks.size(); ++block) {
            if (balances.blocks[block])
                lse.blocks[block].values[table] = std::sqrt(blocks[block] / points);
        }
    }
    return std::sqrt(frame / to_float(lse.point_count()));
}

}  // namespace

void create_hue_histograms_cd(lse_state& lse, u16 ff_confidence) {
    std::ranges::fill(lse.hue_spread, 0);
    for (lse_block& block : lse.blocks) std::ranges::fill(block.values, block_not_measured);

    const size_t unsaturated_count = lse.point_count() - lse.saturated_count;
    const bool with_blocks = ff_confidence < full_ff_confidence;
    for (size_t table = 0; table < lse.table_count; ++table) {
        if (lse.candidate_weights[table] == 0 && lse.frame_weights[table] == 0) continue;
        predict_frame(lse, lse.candidate_gains[table]);
        const colour_balances balances = balance(lse, unsaturated_count, with_blocks);
        if (!balances.frame) continue;
        lse.hue_spread[table] = measure(lse, table, *balances.frame, balances, with_blocks);
    }
}

}  // namespace zeq
