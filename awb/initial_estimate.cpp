/*
 * Estimates the white point of a single frame by blending several simple guesses about the scene.
 * Each guess works on sums or histograms already gathered from the candidate cells, and may
 * decline when its data is too thin. Those that succeed enter a weighted mean, and each leaves its
 * outcome in the method records of the state. The weights depend on the contrast of the frame and
 * on measurements found in those same records, so these must be set before a run.
 */
#include "awb/initial_estimate.h"

#include <algorithm>

#include "awb/state.h"
#include "fsa/histograms.h"

namespace zeq {
namespace {

using estimate = std::optional<polygon_point>;

polygon_point ratios_of(const awb_channels<i32>& levels) {
    return chromaticity_of(to_float(levels.r), to_float(levels.g), to_float(levels.b));
}

// The brightest surface is taken as white.
estimate awb_RGBmax(const awb_candidate_sums& sums) {
    const awb_channels<i32>& brightest = sums.brightest;
    if (brightest.r < 1 || brightest.g < 1 || brightest.b < 1) return std::nullopt;
    return ratios_of(brightest);
}

// The scene is taken as grey on average.
estimate awb_greyworld(const awb_candidate_sums& sums) {
    if (sums.sum.g < 1) return std::nullopt;
    return ratios_of(sums.sum);
}

// 0 when no level has more cells than `threshold`.
float mean_of_common_levels(std::span<const u32> histogram, u32 threshold) {
    u32 count = 0;
    u64 sum = 0;
    for (size_t level = 0; level < histogram.size(); ++level) {
        const bool common = histogram[level] > threshold;
        count += common ? 1 : 0;
        sum += common ? level : 0;
    }
    return count != 0 ? to_float(sum) / to_float(count) : 0;
}

// Each level counts once, so that a large surface of one colour weighs no more than a small one.
// Levels that noise alone could have produced are left out.
estimate awb_greyworld_one_time(const fsa_frame& frame, const awb_state& state) {
    const fsa_histogram_analysis* const analysis = fsa_analyze_frame(&frame);
    if (analysis == nullptr) return std::nullopt;
    // The required share grows with the analog gain, since amplification brings more noise.
    const float min_share =
        awb_analog_gain(frame) * state.params.one_time_level_gain + state.params.one_time_level;
    const auto mean_level = [&](std::span<const u32> histogram, u32 cell_count) {
        // The threshold is a share of the cells in the raw histogram, while the levels come from
        // the candidates. For 1000 cells and a share of 0.0025 it is cut to 2, so a level needs at
        // least 3 cells.
        return mean_of_common_levels(histogram, trunc_to<u32>(to_float(cell_count) * min_share));
    };

    const oq_zeq_histogram& raw = *analysis->raw_histogram;
    const float red = mean_level(state.candidates.histogram.r, raw.r_count);
    const float green = mean_level(state.candidates.histogram.g, raw.g_count);
    const float blue = mean_level(state.candidates.histogram.b, raw.b_count);
    if (red <= 0 || green <= 0 || blue <= 0) return std::nullopt;
    return chromaticity_of(red, green, blue);
}

estimate awb_greyworld_weighted_by_dist(const awb_candidate_sums& sums) {
    const awb_channels<i32>& sum = sums.dist_sum;
    // Green is the divisor, so it alone has to be present; a missing red or blue merely gives a
    // ratio of 0.
    if (sum.g < 1) return std::nullopt;
    return polygon_point{to_float(sum.r), to_float(sum.b)} / to_float(sum.g);
}

// The Minkowski mean, which favours bright and detailed cells.
estimate awb_high_order_stat_greyworld(const awb_candidate_sums& sums, u8 power_order) {
    const awb_channels<double>& sum = sums.power_sum;
    // Written as a negation so that NaN is refused as well.
    if (!(sum.g > 0)) return std::nullopt;
    const float exponent = to_float(1.0 / power_order);
    // The cell count cancels out in the ratio of the two means, so only the root remains: for
    // order 2, a red sum 4 times the green one gives 2. Dividing as double first keeps large power
    // sums out of float's range limits.
    return polygon_point{std::pow(to_float(sum.r / sum.g), exponent),
                         std::pow(to_float(sum.b / sum.g), exponent)};
}

// The further the candidates lie from the locus, the more those few near it count.
float distance_method_weight(float mean_distance_weight, float grey_world_weight) {
    constexpr float min_mean_weight = 0.1f;
    // The clamp limits the boost to tenfold and rules out a division by zero. With a grey-world
    // weight of 2, a mean of 0.5 gives 4, and 0.05 gives 20.
    return grey_world_weight / std::clamp(mean_distance_weight, min_mean_weight, 1.0f);
}

struct weighted_mean {
    const awb_white_map& map;
    polygon_point sum{};
    float total_weight = 0;

    // Also keeps the estimate in the method's record.
    void add(awb_method_result& method, const estimate& found, float weight) {
        if (!found) {
            // A method without an estimate adds neither value nor weight, so the others share the
            // mean among themselves. Its record keeps the old estimate, and only the index of -1
            // tells that it is stale.
            method.segment_index = -1;
            return;
        }
        method.estimate = *found;
        if (map.white_map_valid)
            method.segment_index = awb_sensor_rgb_to_cct_segment(map, *found).segment;
        sum = sum + weight * *found;
        total_weight += weight;
    }
};

}  // namespace

std::optional<polygon_point> awb_run_initial_wp(const fsa_frame& frame, awb_state& state) {
    const awb_params& params = state.params;
    // At least one cell is required even if the parameter is 0 or negative.
    if (state.candidates.chromaticity_cell_count < std::max(params.min_grey_cells, 1))
        return std::nullopt;
    const awb_candidate_sums& sums = state.candidates.sums;
    // The names bind by position and must follow the order of the members in awb_method_results.
    auto& [grey_world, one_time, rgb_max, spare, by_distance, high_order] = state.method_results;

    // A varied scene is more likely to average to grey.
    const float grey_world_weight = gw_error_estimate(frame, state) * params.grey_world_weight;
    // This weight and the next come in as measurements and are overwritten with final weights.
    // They need fresh values before each run, or they would be scaled again.
    by_distance.weight = distance_method_weight(by_distance.weight, grey_world_weight);
    high_order.weight = grey_world_weight * (high_order.weight / to_float(params.af_response_norm));

    weighted_mean mean{state.white_map};
    mean.add(rgb_max, awb_RGBmax(sums), rgb_max.weight);
    mean.add(grey_world, awb_greyworld(sums), grey_world_weight);
    mean.add(one_time, awb_greyworld_one_time(frame, state), one_time.weight);
    mean.add(by_distance, awb_greyworld_weighted_by_dist(sums), by_distance.weight);
    mean.add(high_order, awb_high_order_stat_greyworld(sums, params.power_order),
             high_order.weight);

    // Negative sharpness can cancel the other weights.
    if (!(mean.total_weight > 0)) return std::nullopt;
    const polygon_point white = 1 / mean.total_weight * mean.sum;
    return is_finite(white) ? estimate{white} : std::nullopt;
}

// Adds up the ratio of the high to the low percentile for the three channels. Ratios of 4, 2 and 3
// give 9, whereas a flat frame gives 1 for each and thus 3, which also stands in when nothing can
// be measured.
float gw_error_estimate(const fsa_frame& frame, const awb_state& state) {
    constexpr float flat_spread = 3;
    const fsa_histogram_analysis* const analysis = fsa_analyze_frame(&frame);
    if (analysis == nullptr) return flat_spread;

    float spread = 0;
    for (const percentile_bins* bins : {&analysis->raw_r_percentiles, &analysis->raw_g_percentiles,
                                        &analysis->raw_b_percentiles}) {
        const auto level_at = [&](float fraction) {
            return fsa_get_percentile(&frame, percentile_list::frame, fraction, *bins);
        };
        const u32 low_level = level_at(state.params.low_percentile);
        // A low percentile of 0 cannot be a divisor; one such channel discards what the others
        // have added.
        if (low_level == 0) return flat_spread;
        spread += to_float(level_at(state.params.high_percentile)) / to_float(low_level);
    }
    return spread;
}

float awb_max_init_wp_weight(const awb_method_results& methods) {
    float weight = methods.rgb_max.weight;
    for (const awb_method_result* other :
         {&methods.spare, &methods.grey_world, &methods.one_time}) {
        if (other->weight > weight) weight = 1;
    }
    return weight;
}

}  // namespace zeq
