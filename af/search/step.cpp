// How far the lens goes with each step: long steps through blur, short ones close to a peak.
#include "af/search/search.h"

namespace zeq {
namespace {

// In video a step is never less than this share of the reference step.
constexpr float min_video_multiplier = 0.65f;

float min_step(const af_state& af) {
    // The lower bound on a step. first_step_size truncates it to a whole position, while
    // calculate_next_lens_position keeps the fraction.
    return 0.024f * to_float(soc_to_eoc(af.lens_positions));
}

float max_step(const af_state& af) {
    return (is_video(af) ? 0.14f : 0.34f) * to_float(inf_to_eoc(af.lens_positions));
}

float expected_sharpness(const af_state& af) {
    return set_expected_focus_change_average(af.request.frame_use, af.search.search_direction);
}

// The share of the steps that suits where the lens stands: it shrinks along the way it is heading.
float position_factor(const af_state& af, i32 position) {
    const float attenuation =
        calculate_lens_position_attenuation_factor(af.lens_positions, position, 0.6f);
    // Towards far the factor is mirrored around 0.7: an attenuation of 0.6 becomes 0.8, and one of
    // 1 becomes 0.4.
    return is_heading_near(af) ? attenuation : 1.4f - attenuation;
}

// A larger divisor gives a shorter reference step. After a failed search, video takes the midpoint
// between its own divisor and the still one, and preview loses its special divisor.
i32 step_divisor(const af_state& af) {
    const af_parameters& tuned = af.tuned;
    const bool has_failed = af.search.failed_search_count != 0;
    if (is_video(af)) {
        return has_failed ? (tuned.caf_step_divisor_video + tuned.caf_step_divisor_still) / 2
                          : tuned.caf_step_divisor_video;
    }
    return is_preview(af) && !has_failed ? tuned.caf_step_divisor_still
                                         : tuned.af_step_divisor_auto;
}

i32 first_step_by_sharpness(const af_state& af) {
    const i32 reference = af.search.reference_step;
    // Without a positive ratio there is nothing to scale by. Twice the reference is also what the
    // formula below approaches as sharpness nears zero.
    if (af.ratio.in_focus_ratio <= 0) return 2 * reference;

    const float expected = expected_sharpness(af);
    float sharpness = af.ratio.in_focus_ratio;
    if (is_heading_near(af) && af.ratio.contrast_focus_change > expected)
        sharpness = std::max(sharpness, af.ratio.contrast_focus_change);
    float step = to_float(reference);
    if (sharpness < expected) {
        // Dividing by the mean of sharpness and expectation keeps the growth below double:
        // reference 100, expected 1 and sharpness 0.5 give about 133.
        step = step * expected / (0.5f * (sharpness + expected));
    } else if (sharpness > expected && is_video(af)) {
        step *=
            std::max(min_video_multiplier, expected / (0.5f * (sharpness - expected) + expected));
    }
    return round_to<i32>(double{step});
}

// Straight to a peak that is close; one reference step short of a distant one.
float multiplier_towards_peak(const af_state& af, const woi_record& woi, i32 position) {
    const i32 peak =
        woi.change.fv_rise_1 > 0 ? woi.ratio.extrapolated_peak_position : woi.peaks.peak_position;
    // The direction's sign makes the distance positive for a peak that lies ahead and negative for
    // one already passed.
    const float steps = to_float((position - peak) * af.search.search_direction) /
                        to_float(af.search.reference_step);
    // A distance of 1.5 steps stays 1.5, 2.5 becomes 2, and 5 becomes 4. Towards far a passed peak
    // keeps its negative value and pulls the mean down; the minimum step in
    // calculate_next_lens_position still applies afterwards.
    const float multiplier = steps < 3 ? std::min(steps, 2.0f) : steps - 1;
    if (is_heading_far(af)) return multiplier;
    return std::max(multiplier, is_video(af) ? min_video_multiplier : 1.0f);
}

float multiplier_by_blur(const af_state& af, const woi_record& woi) {
    // The flatter the slope, the longer the step: towards far a slope of 0.2 gives 1, and a slope
    // of zero ends at the cap of 1.8.
    return std::min(1.8f, (is_heading_near(af) ? 0.15f : 0.2f) / std::abs(woi.ratio.fv_slope));
}

// The windows' wishes, in reference steps, weighted by confidence. Towards infinity the windows
// whose peaks come first count most, since the nearest subject is the one to focus on.
float mean_multiplier(af_state& af, i32 position, float sharpness) {
    const float for_scene = std::clamp(expected_sharpness(af) / sharpness, 0.5f, 2.0f);
    const float for_position = position_factor(af, position);
    float weight_sum = 0;
    float weighted_sum = 0;
    for (woi_record& woi : af.wois) {
        woi_ratio& ratio = woi.ratio;
        // When the search must reverse, every window is steered by its peak, even one without
        // evidence.
        const bool knows_peak = ratio.woi_state != woi_no_evidence || af.search.reverse_needed;
        ratio.step_multiplier = knows_peak ? multiplier_towards_peak(af, woi, position)
                                           : multiplier_by_blur(af, woi) * for_scene * for_position;
        // Towards far, a window whose base is twice the reference counts half. The cap of 1 keeps
        // a small base from gaining extra weight.
        const float closeness =
            to_float(af.ratio.far_weight_reference) / to_float(ratio.far_weight_base);
        ratio.step_attenuation = is_heading_far(af) ? std::min(1.0f, closeness) : 1;
        const float weight = ratio.step_weight * ratio.step_attenuation;
        weight_sum += weight;
        weighted_sum += ratio.step_multiplier * weight;
    }
    // If no window carries weight, one reference step is taken instead of dividing by zero.
    return weight_sum != 0 ? weighted_sum / weight_sum : 1;
}

// Only video that is nearly sharp takes less than a reference step.
float adapt_to_frame_use(const af_state& af, i32 position, float multiplier, float sharpness) {
    if (multiplier < 1) {
        if (!is_video(af) || sharpness <= 0.5f) return 1;
        // Blends back towards a full step as sharpness drops from 1 to 0.5: a multiplier of 0.6 at
        // sharpness 0.75 becomes 0.8, and at 1 or above it stays 0.6.
        return multiplier + std::max(0.0f, 1 - 2 * (sharpness - 0.5f)) * (1 - multiplier);
    }
    if (is_video(af) && is_heading_far(af) && position < af.lens_positions.position_300)
        return std::max(min_video_multiplier, position_factor(af, position) * multiplier);
    return multiplier;
}

}  // namespace

i32 calculate_reference_step_size(const af_state& af) {
    const af_optomechanics& lens = af.optomechanics;
    const float travel = to_float(lens.lens_range_upper_limit - lens.lens_range_lower_limit);
    const float shortest = 0.1667f * travel;
    const float longest = 0.4f * travel;
    float range = to_float(inf_to_eoc(af.lens_positions));
    if (range < shortest) range = std::trunc(shortest);
    if (range >= longest) range = std::trunc(longest);
    // Never less than 1, because the step calculations divide by this value.
    return std::max(1, round_to<i32>(double{range / to_float(step_divisor(af))}));
}

// Stores nothing, despite its name: it looks up the in-focus ratio against which steps are
// lengthened or shortened.
float set_expected_focus_change_average(oq_zeq_frame_use frame_use, lens_direction direction) {
    if (frame_use != oq_zeq_frame_use_video) return 1;
    return direction == towards_far ? 0.75f : 0.55f;
}

i32 first_step_size(const af_state& af, float gain) {
    // The root softens the gain: a gain of 2 turns a step of 133 into 188. The cap is two
    // reference steps, but the minimum step is applied last and wins over it.
    const i32 step = std::min(trunc_to<i32>(std::sqrt(double{gain}) * first_step_by_sharpness(af)),
                              2 * af.search.reference_step);
    return std::max(step, trunc_to<i32>(min_step(af)));
}

i32 calculate_next_lens_position(af_state& af, i32 position) {
    constexpr float short_step = 1.4f;
    // Returns before the windows are weighed, so their step multipliers keep their earlier values.
    if (af.search.reverse_needed && is_heading_far(af)) return af.lens.previous_lens_position;

    const float reference = to_float(af.search.reference_step);
    const float sharpness = std::max(0.001f, af.ratio.in_focus_ratio);
    float multiplier =
        adapt_to_frame_use(af, position, mean_multiplier(af, position, sharpness), sharpness);
    if (multiplier * reference < min_step(af)) multiplier = min_step(af) / reference;
    // Only short steps are stretched: with a gain of 2.25, a multiplier of 1.2 becomes 1.8 while
    // 1.5 stays as it is. The maximum is checked afterwards so that the gain cannot exceed it.
    if (multiplier < short_step) multiplier *= std::sqrt(af.monitoring.step_gain);
    if (multiplier * reference > max_step(af)) multiplier = max_step(af) / reference;

    const float signed_step = to_float(af.search.search_direction * af.search.reference_step);
    return bounded_lens_position(trunc_to<i32>(to_float(position) - signed_step * multiplier));
}

// The table's ends may be overrun for as long as enough windows still rise.
lens_limit do_out_of_range_check(const af_state& af, i32 position) {
    if (position < 0) return lens_limit::none;
    const lens_position_table& table = af.lens_positions;
    const i32 rising = af.common.fv_increase_counts.medium;
    const i32 margin = 2 * af.search.reference_step;
    // Rising windows can carry the search past position_eoc, but not into the last two reference
    // steps before the upper limit. With a limit of 600 and a reference of 10, the search ends at
    // 580.
    if ((position >= table.position_eoc && rising < af.grid.woi_count_half) ||
        position >= af.optomechanics.lens_range_upper_limit - margin) {
        return lens_limit::near_end;
    }
    // Macro ends at position_500 however many windows still rise.
    const bool at_far_end =
        af.request.focus_range == oq_zeq_focus_range_macro
            ? position <= table.position_500
            : (position < table.position_soc && rising < af.grid.woi_count_third) ||
                  position <= margin;
    return at_far_end ? lens_limit::far_end : lens_limit::none;
}

}  // namespace zeq
