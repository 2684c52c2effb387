#include "awb/distance_weight.h"

#include <algorithm>
#include <cstring>

#include "awb/locus_starts.h"
#include "awb/state.h"

namespace zeq {
namespace {

using level_lanes = awb_channels<float_lanes>;

// Scales the squared spread of three levels to about 1 for a pure colour at full scale.
float spread_normaliser(u32 histogram_size) {
    const u64 largest_variance = 2 * u64{histogram_size} * histogram_size / 9;
    return 1 / to_float(3 * largest_variance);
}

// 1 for a colour that `gains` make neutral. It turns negative for a bright, very pure one.
float_lanes greyness(const level_lanes& level, const rgb_gains& gains, float normaliser) {
    constexpr float about_a_third = 0.3333f;
    const float_lanes red = gains.r * level.r;
    const float_lanes green = gains.g * level.g;
    const float_lanes blue = gains.b * level.b;
    const float_lanes color_weight =
        lanes_min(lanes_min(red, green), blue) / lanes_max(lanes_max(red, green), blue);

    const float_lanes mean = (red + green + blue) * about_a_third;
    const auto squared_offset = [&](float_lanes value) { return (value - mean) * (value - mean); };
    const float_lanes spread = squared_offset(red) + squared_offset(green) + squared_offset(blue);
    return color_weight * (1 - lanes_sqrt(spread * normaliser));
}

level_lanes load_levels(std::span<const u32> levels) {
    int_lanes words;
    std::memcpy(&words, levels.first<lane_count>().data(), sizeof words);
    const awb_channels<int_lanes> level = unpacked(words);
    return {lanes_to_float(level.r), lanes_to_float(level.g), lanes_to_float(level.b)};
}

}  // namespace

awb_batch awb_compute_weight_by_distance_to_locus(const awb_white_map& map,
                                                  const awb_batch& r_per_g,
                                                  const awb_batch& b_per_g, size_t first_section) {
    // Both hold squared distances. Once a cell has passed its minimum, its latest one stays NaN.
    awb_batch nearest;
    nearest.fill(all_lanes(std::numeric_limits<float>::infinity()));
    awb_batch latest = nearest;
    for (const awb_cct_segment& section : map.sections().subspan(first_section)) {
        int_lanes all_passed = ~int_lanes{};
        for (size_t set = 0; set < awb_batch_sets; ++set) {
            const float_lanes dx = r_per_g[set] - section.locus_point.x;
            const float_lanes dy = b_per_g[set] - section.locus_point.y;
            const float_lanes next = dx * dx + dy * dy;
            const int_lanes passed = lanes_not_at_least(latest[set], next);
            latest[set] = nan_where(passed, next);
            nearest[set] = lanes_min(latest[set], nearest[set]);
            all_passed &= passed;
        }
        if (lane_bits(all_passed) == all_lane_bits) break;
    }

    const float reach = map.locus_reference_distance;
    awb_batch weights;
    for (size_t set = 0; set < awb_batch_sets; ++set)
        weights[set] = lanes_max(reach - lanes_sqrt(nearest[set]), float_lanes{}) / reach;
    return weights;
}

awb_distance_sums awb_dist_gw_accumulate(const awb_state& state) {
    if (state.white_map.locus_reference_distance == 0 || state.locus_starts.first_sections.empty())
        return {};
    const awb_candidates& candidates = state.candidates;
    const float normaliser = spread_normaliser(state.params.histogram_size);

    awb_channels<int_lanes> sums;
    float weight_sum = 0;
    for (size_t first = 0; first < candidates.count(); first += awb_batch_cells) {
        std::array<level_lanes, awb_batch_sets> levels;
        awb_batch r_per_g;
        awb_batch b_per_g;
        size_t first_section = state.white_map.sections().size() - 1;
        for (size_t set = 0; set < awb_batch_sets; ++set) {
            levels[set] = load_levels(candidates.levels.subspan(first + set * lane_count));
            const float_lanes per_green = 1 / levels[set].g;
            r_per_g[set] = levels[set].r * per_green;
            b_per_g[set] = levels[set].b * per_green;
            // The black that fills up the last batch makes it start at the warm end.
            first_section = std::min(
                first_section, awb_first_section(state.locus_starts, r_per_g[set], b_per_g[set]));
        }
        const awb_batch closeness = awb_compute_weight_by_distance_to_locus(
            state.white_map, r_per_g, b_per_g, first_section);

        for (size_t set = 0; set < awb_batch_sets; ++set) {
            const level_lanes& level = levels[set];
            float_lanes weight = closeness[set];
            if (are_known(state.gains_5500k))
                weight *= greyness(level, state.gains_5500k, normaliser);
            const int_lanes is_candidate = level.g > 0;  // black fills up the last batch
            weight = is_candidate ? weight : float_lanes{};

            sums.r += lanes_trunc(level.r * weight);
            sums.g += lanes_trunc(level.g * weight);
            sums.b += lanes_trunc(level.b * weight);
            for (size_t lane = 0; lane < lane_count; ++lane) weight_sum += weight[lane];
        }
    }
    return {{lanes_total(sums.r), lanes_total(sums.g), lanes_total(sums.b)}, weight_sum};
}

}  // namespace zeq
