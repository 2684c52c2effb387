/*
 * Estimates a white point from the grey candidates that fall within the module's white map, and
 * mixes it with the initial one. The light level picks a blend of two map groups, and with the CCT
 * range and the initial white it limits the segments to search. The initial white is first pulled
 * into those segments. The weighted mean of the accepted candidates is then also pulled to the
 * inner map, and the weight of the evidence decides how the three points are shared out. Map,
 * parameters, candidates and maker note handle all come from `awb_state`.
 */
#include "awb/charact_dependent.h"

#include "awb/state.h"
#include "fsa/light.h"

namespace zeq {
namespace {

// Low but not negative, so it stays distinct from `unknown_support`, which means that no map was
// there to judge.
constexpr float support_without_evidence = 0.01f;

// The inner map's two sides at one place along the locus.
struct inner_span {
    polygon_point low;
    polygon_point high;

    // The side beyond which the point lies, judged by blue alone.
    [[nodiscard]] std::optional<polygon_point> side_passed_by(polygon_point point) const {
        // The whole side point is returned, so red moves along with blue: between low {0.5, 0.6}
        // and high {0.6, 0.7}, the point {0.4, 0.8} becomes {0.6, 0.7}. A point level with a side
        // has not passed it.
        if (point.y > high.y) return high;
        if (point.y < low.y) return low;
        return std::nullopt;
    }
};

inner_span inner_span_at(const awb_white_map& map, const awb_lux_blend& blend,
                         const awb_segment_position& position) {
    // A segment lies between cross-sections `segment` and `segment + 1`. Both sides use the same
    // fraction, so they belong to one cut across the map.
    const auto side = [&](awb_vertex vertex) {
        return awb_assign_restr_map_vertix_extend(map, blend, vertex, position.segment,
                                                  position.segment + 1, position.fraction);
    };
    return {side(&awb_cct_segment::inner_lo), side(&awb_cct_segment::inner_hi)};
}

polygon_point shifted_into_inner_map(const awb_white_map& map, const awb_lux_blend& blend,
                                     polygon_point point) {
    const awb_segment_position position = awb_sensor_rgb_to_cct_segment(map, point);
    return inner_span_at(map, blend, position).side_passed_by(point).value_or(point);
}

polygon_point shifted_into_range(const awb_white_map& map, const awb_lux_blend& blend,
                                 awb_segment_range range, polygon_point point) {
    const auto centre_of = [&](i32 section) {
        return awb_assign_restr_map_vertix(map, blend, &awb_cct_segment::boundary_mid, section);
    };
    const awb_segment_position position = awb_sensor_rgb_to_cct_segment(map, point);
    // The range counts segments, both ends included, while the centres belong to cross-sections,
    // hence the + 1. With segments 2 to 4 allowed, a point in segment 1 goes to cross-section 2
    // and one in segment 6 to cross-section 5.
    if (position.segment < range.lo) return centre_of(range.lo);
    if (position.segment > range.hi) return centre_of(range.hi + 1);

    const inner_span span = inner_span_at(map, blend, position);
    // A point beyond either end of the map has one of these fractions.
    const bool on_cross_section = position.fraction == 1 || position.fraction == 0;
    // Blue alone cannot show that a point overshoots the end of the locus, so a point between the
    // two sides still moves to their midpoint there.
    return span.side_passed_by(point).value_or(on_cross_section ? midpoint(span.low, span.high)
                                                                : point);
}

// They need not sum to 1.
struct shares {
    float mean = 0;
    float shifted_mean = 0;
    float shifted_initial = 0;
};

// The less evidence there is, the more the white point is kept to the map.
shares shares_by_evidence(const awb_params& params, float weight, float candidate_count) {
    // This has to precede the thresholds: without candidates they are all 0, and a weight of 0
    // would pass for ample evidence.
    if (weight <= 0) return {.shifted_initial = 1};
    const float ample = params.count_high_ratio * candidate_count;
    const float modest = params.count_mid_ratio * candidate_count;
    const float scant = params.count_low_ratio * candidate_count;
    if (weight >= ample) return {.mean = 1};
    if (weight >= modest) {
        // With modest 50 and ample 100, a weight of 80 gives a trust of 0.6: 0.6 of the mean and
        // 0.4 of the shifted mean. The divisor is above 0, since the weight is at least modest but
        // below ample.
        const float trust = (weight - modest) / (ample - modest);
        return {.mean = trust, .shifted_mean = 1 - trust};
    }
    // With scant 10 and modest 50, a weight of 20 gives a trust of 0.25 and shares of 1 and 0.75,
    // which the caller's division turns into about 0.57 and 0.43. At scant or below, the two
    // points count equally.
    const float trust = weight > scant ? (weight - scant) / (modest - scant) : 0;
    return {.shifted_mean = 1, .shifted_initial = 1 - trust};
}

// Very bright light is daylight, which leaves less room for error.
float daylight_support(const awb_params& params, i32 lux) {
    constexpr i32 start_lux = 3000;
    constexpr i32 full_lux = 7000;
    constexpr float full_share = 0.5f;
    constexpr float share_per_lux = full_share / (full_lux - start_lux);
    if (lux >= full_lux) return full_share * params.support_lux_gain;
    if (lux <= start_lux) return 0;
    // Halfway up the ramp, at 5000 lux, this gives a quarter of the gain. It meets both constant
    // parts without a jump.
    return share_per_lux * params.support_lux_gain * to_float(lux - start_lux);
}

float support_of(const awb_params& params, const awb_map_evidence& evidence, float candidate_count,
                 i32 lux) {
    // Bright light adds nothing here: without evidence the support is the same at any lux.
    if (evidence.weight <= 0) return support_without_evidence;
    // Cells are counted here, not their evidence weights. Of 100 candidates, 40 inner, 20 middle
    // and 10 outer ones at weights 1, 0.5 and 0.25 give 52.5, so 0.525 before scaling.
    const float accepted = to_float(evidence.counts[awb_region_inner]) * params.inner_weight +
                           to_float(evidence.counts[awb_region_middle]) * params.middle_weight +
                           to_float(evidence.counts[awb_region_outer]) * params.outer_weight;
    return accepted * params.support_scale / candidate_count + daylight_support(params, lux);
}

void add_condition_notes(oq_mkn_handle mkn, oq_zeq_cct_range range, i32 lux,
                         const awb_lux_blend& blend) {
    add_note(mkn, note::awb_cct_range, std::array{range.min_cct, range.max_cct});
    add_note(mkn, note::awb_lux, lux);
    add_note(mkn, note::awb_map_groups, std::array{blend.lower_group, blend.upper_group});
    add_note(mkn, note::awb_map_group_weights, std::array{blend.lower_weight, blend.upper_weight});
}

}  // namespace

std::optional<awb_estimate> awb_run_charact_dependent(const fsa_frame& frame, awb_state& state,
                                                      oq_zeq_cct_range range,
                                                      polygon_point initial_wp) {
    const awb_white_map& map = state.white_map;
    // Leaves before any note is written, so the maker note holds none of the entries below when
    // there is no valid map.
    if (!map.white_map_valid) return std::nullopt;
    const i32 lux = fsa_lux_level_estimate(&frame);
    const awb_segment_range segments = awb_allowed_segments(state, range, lux, initial_wp);
    const awb_lux_blend blend = awb_blend_for_lux(map, lux);
    add_condition_notes(state.mkn, range, lux, blend);

    const polygon_point initial_wp_shifted = shifted_into_range(map, blend, segments, initial_wp);
    const awb_map_evidence evidence = awb_find_charact_dependent_wp(state, blend, segments);
    // Both points start as the shifted initial white, so that without evidence the notes and the
    // mix below still get a usable point and nothing is divided by a zero weight.
    polygon_point charact_dep_wp = initial_wp_shifted;
    polygon_point charact_dep_shifted = initial_wp_shifted;
    if (evidence.weight > 0) {
        charact_dep_wp = evidence.weighted_sum / evidence.weight;
        charact_dep_shifted = shifted_into_inner_map(map, blend, charact_dep_wp);
    }
    add_point_note(state.mkn, note::awb_accepted_mean, charact_dep_wp);
    add_point_note(state.mkn, note::awb_accepted_mean_shifted, charact_dep_shifted);
    add_point_note(state.mkn, note::awb_initial_white_shifted, initial_wp_shifted);
    add_point_note(state.mkn, note::awb_initial_white, initial_wp);

    const float candidate_count = to_float(state.candidates.count());
    const shares share = shares_by_evidence(state.params, evidence.weight, candidate_count);
    // The shares add up to between 1 and 2, and next to that this term is too small to change the
    // result.
    constexpr float never_zero = 1e-20f;
    const polygon_point white =
        (share.mean * charact_dep_wp + share.shifted_mean * charact_dep_shifted +
         share.shifted_initial * initial_wp_shifted) /
        (never_zero + share.mean + share.shifted_mean + share.shifted_initial);
    return awb_estimate{white, support_of(state.params, evidence, candidate_count, lux)};
}

awb_estimate awb_combine_initial_and_charact_dep_wps(const fsa_frame& frame, awb_state& state,
                                                     oq_zeq_cct_range range,
                                                     polygon_point initial_wp) {
    const std::optional<awb_estimate> by_map =
        awb_run_charact_dependent(frame, state, range, initial_wp);
    // Without a map a range has no middle to fall back on either.
    if (!by_map) return {initial_wp};
    // The initial white enters as it was given, not shifted into the map. A weight of 0.7 takes
    // 0.7 of the map's white and 0.3 of the initial one.
    const polygon_point white = mix(state.params.charact_weight, by_map->white, initial_wp);
    // One coordinate that is not finite discards both, but the support from the map is still
    // returned.
    return {is_finite(white) ? white : initial_wp, by_map->support};
}

}  // namespace zeq
