#include "awb/candidates.h"

#include <algorithm>

#include "awb/distance_weight.h"
#include "awb/state.h"

namespace zeq {
namespace {

constexpr i32 max_dark_threshold = 32;

constexpr std::array<float, 256> div_lut = [] {
    std::array<float, 256> reciprocals{};
    for (size_t level = 1; level < reciprocals.size(); ++level)
        reciprocals[level] = 1 / to_float(level);
    return reciprocals;
}();

struct candidate_test {
    awb_candidate_bounds bounds;
    i32 max_saturation;
    i32 dark_threshold;

    [[nodiscard]] bool accepts(awb_channels<u8> level, u8 saturation) const {
        const auto lies_between = [&](u32 value, i32 min_q10, i32 max_q10) {
            const u32 value_q10 = value << 10;
            return wrap_to<u32>(min_q10) * level.g < value_q10 &&
                   value_q10 < wrap_to<u32>(max_q10) * level.g;
        };
        return saturation <= max_saturation && level.g > dark_threshold &&
               lies_between(level.r, bounds.min_r_per_g_q10, bounds.max_r_per_g_q10) &&
               lies_between(level.b, bounds.min_b_per_g_q10, bounds.max_b_per_g_q10);
    }
};

struct sharpness_sums {
    awb_channels<double> power_sum;
    float response_sum = 0;

    void add(awb_channels<u8> level, i32 response, u8 order) {
        const auto powered = [&](u8 value) {
            const double weighted = static_cast<double>(value) * response;
            return order == 2 ? weighted * weighted : std::pow(weighted, order);
        };
        power_sum.r += powered(level.r);
        power_sum.g += powered(level.g);
        power_sum.b += powered(level.b);
        response_sum += to_float(response);
    }
};

// Lists the candidates in the order of the grid, and returns what their sharpness adds up to.
sharpness_sums collect_candidates(const fsa_frame& frame, awb_state& state) {
    const awb_params& params = state.params;
    const grid_view<const oq_zeq_rgbs_cell> grid = fsa_rgbs_cells(&frame);
    const grid_view<const i32> sharpness = awb_sharpness(frame);
    const oq_coordinate_rect area = awb_cropped_area(grid, params);
    const candidate_test test{state.white_map.bounds, params.max_saturation,
                              std::clamp(awb_dark_threshold(frame, params), 0, max_dark_threshold)};
    const u8 power_order = params.power_order;
    const std::span<polygon_point> cells = state.candidates.chromaticity_cells;
    const std::span<u32> levels = state.candidates.levels;

    size_t count = 0;
    sharpness_sums sums;
    for (i32 y = area.top; y < area.bottom; ++y) {
        for (i32 x = area.left; x < area.right; ++x) {
            const oq_zeq_rgbs_cell& cell = grid(x, y);
            const awb_channels<u8> level = levels_of(cell);
            if (!test.accepts(level, cell.saturation)) continue;

            cells[count] = {to_float(level.r) * div_lut[level.g],
                            to_float(level.b) * div_lut[level.g],
                            std::bit_cast<u32>(to_float(level.g))};
            levels[count++] = packed(level);
            if (sharpness.data != nullptr) sums.add(level, sharpness(x, y), power_order);
        }
    }
    std::ranges::fill(levels.first(round_up(count, awb_batch_cells)).subspan(count), 0);
    state.candidates.chromaticity_cell_count = saturate_to<i32>(count);
    return sums;
}

i32 sum_of_levels(std::span<const u32> histogram) {
    u32 sum = 0;
    for (u32 level = 0; level < div_lut.size(); ++level) sum += level * histogram[level];
    return wrap_to<i32>(sum);
}

void count_levels(awb_candidates& candidates) {
    const awb_channels<std::span<u32>> histogram = candidates.histogram;
    for (const std::span<u32> bins : {histogram.r, histogram.g, histogram.b})
        std::ranges::fill(bins, 0);

    awb_channels<u32> brightest;
    u32 brightest_total = 0;
    for (const u32 levels : candidates.levels.first(candidates.count())) {
        const awb_channels<u32> level = unpacked(levels);
        ++histogram.r[level.r];
        ++histogram.g[level.g];
        ++histogram.b[level.b];
        const u32 total = level.r + level.g + level.b;
        if (total > brightest_total) [[unlikely]] {
            brightest = level;
            brightest_total = total;
        }
    }
    candidates.sums.sum = {sum_of_levels(histogram.r), sum_of_levels(histogram.g),
                           sum_of_levels(histogram.b)};
    candidates.sums.brightest = {wrap_to<i32>(brightest.r), wrap_to<i32>(brightest.g),
                                 wrap_to<i32>(brightest.b)};
}

}  // namespace

awb_candidates awb_take_candidates(block_carver& block, u64 max_cells, u32 histogram_size) {
    const u64 room = round_up(max_cells, awb_batch_cells);
    awb_candidates candidates;
    candidates.chromaticity_cells = block.take<polygon_point>(room);
    candidates.levels = block.take<u32>(room);
    candidates.histogram = {block.take<u32>(histogram_size), block.take<u32>(histogram_size),
                            block.take<u32>(histogram_size)};
    candidates.hull_storage =
        take_convex_polygon(block, max_cells, with_edges::no, hull_mode::fast);
    return candidates;
}

void awb_compute_chromaticities(const fsa_frame& frame, awb_state& state) {
    awb_candidates& candidates = state.candidates;
    candidates.chromaticity_cell_count = 0;
    if (fsa_rgbs_cells(&frame).empty()) return;

    const sharpness_sums sharpness = collect_candidates(frame, state);
    const awb_distance_sums distance = awb_dist_gw_accumulate(state);
    count_levels(candidates);
    candidates.sums.dist_sum = distance.dist_sum;
    candidates.sums.power_sum = sharpness.power_sum;

    const float count = to_float(candidates.count());
    state.method_results.distance_weighted.weight =
        distance.dist_sum.g > 0 ? distance.weight_sum / count : distance.weight_sum;
    state.method_results.high_order.weight =
        sharpness.power_sum.g > 0 ? sharpness.response_sum / count : sharpness.response_sum;
}

const polygon* awb_chromaticity_hull(awb_candidates& candidates) {
    return create_convex_polygon(candidates.chromaticity_cells.first(candidates.count()),
                                 with_edges::no, &candidates.hull_storage, hull_mode::fast);
}

float awb_analog_gain(const fsa_frame& frame) {
    const oq_zeq_exposure_parameters* const exposure = fsa_exposure(&frame).exposure;
    return exposure != nullptr ? exposure->analog_gain : 1;
}

i32 awb_dark_threshold(const fsa_frame& frame, const awb_params& params) {
    return trunc_to<i32>(params.dark_level + 0.5f +
                         awb_analog_gain(frame) * params.dark_level_gain);
}

oq_coordinate_rect awb_cropped_area(grid_view<const oq_zeq_rgbs_cell> grid,
                                    const awb_params& params) {
    const i32 left = saturate_to<i32>(params.crop_left);
    const i32 top = saturate_to<i32>(params.crop_top);
    return {left, top, std::max(left, grid.width - saturate_to<i32>(params.crop_right)),
            std::max(top, grid.height - saturate_to<i32>(params.crop_bottom))};
}

grid_view<const i32> awb_sharpness(const fsa_frame& frame) {
    const grid_view<const i32> responses = fsa_af_responses(&frame).filter_response_1;
    return same_size(responses, fsa_rgbs_cells(&frame)) ? responses : grid_view<const i32>{};
}

}  // namespace zeq
