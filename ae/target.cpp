/*
 * Works out the average brightness, in histogram bins, that the exposure should aim for.
 * calculate_target_average starts from the target that puts the highlights on their level, fits it
 * into the tuned range, corrects it for the scene, then applies the EV shift and smooths the
 * outcome. Each stage takes the target the one before it left, so a later correction has the last
 * word over an earlier one. The stages share one target_context, while the filters and the held
 * target live in ae_state and carry over from call to call.
 */
#include "ae/target.h"

#include <algorithm>

#include "ae/cold_start.h"
#include "ae/faces.h"
#include "ae/metering_region.h"
#include "fsa/light.h"

namespace zeq {
namespace {

// Both factors scale the floor and the median level but not the ceiling: a floor of 40 bins
// becomes 10 with highlight priority and 52 with shadow priority.
constexpr float highlight_priority_factor = 0.25f;
constexpr float shadow_priority_factor = 1.3f;

// The knees, as shares of the lowest target.
constexpr float low_knee_share = 0.15f;
constexpr float high_knee_share = 0.65f;
constexpr float lowest_knee = 2;

constexpr i32 lowest_target = 2;
constexpr u32 backlight_window_us = 1'000'000;
constexpr u32 backlight_min_count = 4;

// The levels of the tuning, in bins.
struct tuned_levels {
    u32 target_mid;    // of the highlights
    float boost_base;  // what they count more when every sample is clipped
    float floor_level;
    float ceiling_level;
    float median_level;
    float median_cap;
    float subject_level;  // of a backlit subject
    ae_level_range face;
    ae_level_range region;
};

// What the stages of one call share.
struct target_context {
    // Request, analysis and trace are held by reference, so a context must not outlive the call
    // that built it.
    const ae_request& request;
    const fsa_histogram_analysis& analysis;
    ae_brightness brightness;
    tuned_levels levels;
    ae_target_trace& trace;
};

// Lets a dim scene look dim, and a glaring one bright.
float lux_factor(const trec_ae_tuning& tuning, i32 lux) {
    // The dim side is tested first and wins if the two lux ranges overlap. Between the limits the
    // factor runs linearly: with limits of 100 and 300 lux and a dim factor of 0.5, 200 lux gives
    // 0.75. The early returns also keep both divisors above zero.
    if (lux < tuning.low_lux_high) {
        const float dim = ae_fraction(tuning.low_lux_factor_q15);
        if (lux <= tuning.low_lux_low) return dim;
        return dim + (1 - dim) * to_float(lux - tuning.low_lux_low) /
                         to_float(tuning.low_lux_high - tuning.low_lux_low);
    }
    if (lux <= tuning.high_lux_low) return 1;
    const float glaring = ae_fraction(tuning.high_lux_factor_q15);
    if (lux >= tuning.high_lux_high) return glaring;
    return 1 + to_float(lux - tuning.high_lux_low) * (glaring - 1) /
                   to_float(tuning.high_lux_high - tuning.high_lux_low);
}

float priority_factor(oq_zeq_ae_priority_mode mode) {
    if (mode == oq_zeq_ae_priority_mode_highlight) return highlight_priority_factor;
    return mode == oq_zeq_ae_priority_mode_shadow ? shadow_priority_factor : 1;
}

// Besides deriving the levels it records them in the trace, with the floor noted both before and
// after the priority factor.
tuned_levels levels_for(const trec_ae_tuning& tuning, const ae_request& request,
                        ae_target_trace& trace) {
    const i32 lux = fsa_filtered_lux_level_estimate(request.frame);
    const float factor = lux_factor(tuning, lux);
    const auto level = [&](u16 fraction_q15) { return tuned_level(fraction_q15) * factor; };
    const float target_mid = to_float(highlight_level(tuning));
    const float floor_level = ae_fraction(tuning.target_low_q15) * ae_top_level * factor;
    const float priority = priority_factor(request.input.priority_mode);

    const tuned_levels levels{
        .target_mid = round_to<u32>(target_mid * factor),
        .boost_base = from_fixed<16>(tuning.saturation_boost_q16) * target_mid,
        .floor_level = floor_level * priority,
        .ceiling_level = ae_fraction(tuning.target_high_q15) * ae_top_level * factor,
        .median_level = level(tuning.median_target_q15) * priority,
        .median_cap = level(tuning.dark_median_target_cap_q15),
        .subject_level = level(tuning.backlight_subject_level_q15),
        .face = {level(tuning.face_target_low_q15), level(tuning.face_target_high_q15)},
        .region = {level(tuning.roi_dark_target_q15), level(tuning.roi_bright_target_q15)}};

    trace.lux = saturate_to<u32>(lux);
    trace.target_mid = levels.target_mid;
    trace.floor_for_lux = floor_level;
    trace.floor_for_priority = levels.floor_level;
    trace.ceiling_for_lux = levels.ceiling_level;
    trace.median_floor = std::max(ae_lowest_floor, levels.median_level);
    trace.median_cap = levels.median_cap;
    return levels;
}

// The average at which the highlights land on their level.
i32 highlight_target(const trec_ae_tuning& tuning, const target_context& context) {
    // The boost grows with the clipped part of the histogram: with a base of 40 and a quarter of
    // the samples clipped it is 10.
    const u32 boost =
        round_to<u32>(clipped_share(context.brightness.histogram) * context.levels.boost_base);
    const auto highlight_of = [&](const percentile_bins& bins) {
        return boosted_highlight(context.request.frame, percentile_list::frame, tuning, bins,
                                 boost);
    };
    const u32 by_y = highlight_of(context.analysis.weighted_y_percentiles);
    const u32 by_rgb = highlight_of(context.analysis.weighted_rgb_percentiles);
    context.trace.highlight_y = by_y;
    context.trace.highlight_rgb = by_rgb;
    // The brighter of the two highlights decides, so that neither is pushed past the level. The
    // lower bound of 1 keeps a target that scales to zero from reaching the later stages.
    return std::max(scaled_average(context.brightness.average, std::max(by_y, by_rgb),
                                   context.levels.target_mid),
                    1);
}

// The highlights of a nearly black frame are mostly noise, so its target fades to the floor.
i32 fade_to_floor(i32 target, float floor_level, float average, const ae_target_average& knees) {
    // Between the knees the result is a weighted mean. With knees at 6.5 and 26.5, a floor of 40,
    // a target of 60 and an average of 16.5, both weights are 10 and the result is 50.
    const float low = knees.dark_knee_low;
    const float high = knees.dark_knee_high;
    if (average <= low) return trunc_to<i32>(floor_level);
    if (average >= high) return target;
    return round_to<i32>(((high - average) * floor_level + (average - low) * to_float(target)) /
                         (high - low));
}

// The knees, and the target before any correction.
ae_target_average base_target(const trec_ae_tuning& tuning, const target_context& context) {
    const ae_level_range range =
        target_range(context.levels.floor_level, context.levels.ceiling_level);
    ae_target_average result;
    // The knees follow the low end of the range: 40 puts them at 6.5 and 26.5. Keeping the high
    // knee at least 1 above the low one means fade_to_floor never divides by zero.
    result.dark_knee_low = std::max(lowest_knee, low_knee_share * range.low + 0.5f);
    result.dark_knee_high = std::max(1 + result.dark_knee_low, high_knee_share * range.low + 0.5f);
    const i32 unclamped = fade_to_floor(highlight_target(tuning, context), range.low,
                                        to_float(context.brightness.average), result);
    // The clamp comes after the fade, so a highlight target outside the range still ends up inside
    // it.
    result.target = clamp_target(unclamped, range);

    context.trace.range_low = range.low;
    context.trace.range_high = range.high;
    context.trace.before_range = unclamped;
    context.trace.after_range = result.target;
    return result;
}

// Caps the target of a scene whose median would stay below its floor even at that target.
i32 cap_for_dark_median(filter_state& median_filter, const target_context& context, i32 target) {
    // The filter gets a value just on stabilised runs and is consulted once it is full. As the
    // larger median is taken, the history can raise the median but not lower it, so one dark frame
    // among brighter ones is less likely to trigger the cap.
    u32 median = percentile_level(context.request.frame, percentile_list::frame, ae_p50,
                                  context.analysis.weighted_y_percentiles);
    if (context.request.stabilise) {
        filter_put_value(&median_filter, saturate_to<i32>(median));
        if (median_filter.count == median_filter.depth)
            median = std::max(median, saturate_to<u32>(filter_value_or(&median_filter, 0)));
    }
    context.trace.median = median;
    context.trace.before_median_cap = target;

    const u32 median_floor = trunc_to<u32>(std::max(ae_lowest_floor, context.levels.median_level));
    // With an average of 30, a median of 10 and a target of 50, the median would land near 17. If
    // its floor is 20 the cap applies, and min keeps the cap from raising a target that is already
    // lower.
    if (scaled_average(context.brightness.average, median, median_floor) > target)
        target = std::min(target, trunc_to<i32>(context.levels.median_cap));
    context.trace.after_median_cap = target;
    return target;
}

// Lifts the subject towards its tuned level, as far as the frame has lately looked backlit.
i32 lift_backlit_subject(ae_state& ae, const target_context& context, i32 target) {
    const fsa_frame& frame = *context.request.frame;
    const fsa_backlight subject = analyze_frame_backlightness(
        ae.target.backlight, ae.target.backlight_filter, ae.mkn, &frame, frame.camera_orientation);
    // The weight is recorded before the early return below, so frames that don't look backlit also
    // enter the history and let the lift die away.
    filter_put_value_f(ae.target.target_average_filter_f, subject.weight,
                       {frame.timestamp, backlight_window_us, backlight_min_count});
    const float weight = filter_value_or_f(ae.target.target_average_filter_f, subject.weight);
    // This also keeps a zero subject level out of the division that yields the gain.
    if (weight <= 0 || subject.level <= 0) return target;

    // The level the subject would reach at the current target. For a target of 60, an average of
    // 40 and a subject at 20 it is 30. With a tuned level of 50 and a weight of 0.5 the aim
    // becomes 40, a gain of 2 instead of 1.5. A subject already above its tuned level isn't
    // darkened.
    const float unlifted =
        std::max(1.0f, to_float(target) / to_float(context.brightness.average) * subject.level);
    const float lifted = std::max(unlifted, context.levels.subject_level);
    const float gain = ((1 - weight) * unlifted + weight * lifted) / subject.level;
    return std::min(predicted_average(context.brightness, gain), ae_top_bin);
}

// The trace is written after each stage even when the stage was skipped, so two equal neighbouring
// values mean that nothing changed there.
i32 correct_for_scene(ae_state& ae, const target_context& context, i32 target) {
    const ae_request& request = context.request;
    // While a bracket is being judged the cap is left out, and the median filter gets no value
    // either.
    if (!is_judging_bracket(ae))
        target = cap_for_dark_median(*ae.target.target_average_filter, context, target);

    if (ae_has_feature(ae, ae_feature_backlight_compensation) && request.input.ev_shift == 0)
        target = lift_backlit_subject(ae, context, target);
    context.trace.after_backlight = target;

    if (ae_has_feature(ae, ae_feature_face_priority)) {
        target = modify_target_average_for_faces(
            ae, request, {.brightness = context.brightness, .levels = context.levels.face}, target);
    }
    context.trace.after_faces = target;

    target = target_for_metering_region(request, context.brightness, context.levels.region, target);
    context.trace.after_region = target;
    return target;
}

// Under a shift the target stays frozen, or the highlight rule would undo the shift.
i32 apply_ev_shift(ae_state& ae, float ev_shift, i32 target) {
    i32& held = ae.target.held_target;
    // The held target follows the scene while there is no shift. Under a shift it is set just
    // once, if none was held yet.
    if (ev_shift == 0 || held < 0) held = target;
    const float tuned_factor =
        to_float(std::exp2(std::ldexp(ae_tuning_of(ae).target_ev_offset_q16, -16)));
    // The factors apply to a copy, so they don't pile up from run to run: a held 50 at a shift of
    // +1 gives 100 each time, with a tuned offset of 0. The tuned offset, 65536 for one EV, counts
    // without a shift too.
    const i32 shifted = trunc_to<i32>(tuned_factor * std::exp2(ev_shift) * to_float(held));
    return std::clamp(shifted, lowest_target, ae_top_bin);
}

}  // namespace

// An unstabilised or restarted run empties the slot's filter and returns the target as it is,
// without storing it. The next stabilised run therefore starts with an empty history.
i32 filter_target(ae_state& ae, const ae_request& request, u32 slot, i32 target, bool restart) {
    filter_state* const filter = ae.target.target_filters[slot];
    if (!request.stabilise || restart) {
        filter_reset(filter);
        return target;
    }
    filter_put_value(filter, target, target_filter_timing(ae_tuning_of(ae), *request.frame));
    return filter_value_or(filter, target);
}

// Expects a weighted histogram in the analysis, as the pointer is dereferenced unchecked. The
// result carries the plain target beside the smoothed one, and the smoothing uses slot 0's filter.
ae_target_average calculate_target_average(ae_state& ae, const ae_request& request,
                                           const fsa_histogram_analysis& analysis) {
    const trec_ae_tuning& tuning = ae_tuning_of(ae);
    ae_target_trace& trace = ae.target.history.current();
    const target_context context{
        .request = request,
        .analysis = analysis,
        .brightness = {*analysis.weighted_histogram, average_level(analysis.weighted_mean)},
        .levels = levels_for(tuning, request, trace),
        .trace = trace};

    ae_target_average result = base_target(tuning, context);
    result.target = correct_for_scene(ae, context, result.target);
    result.target = apply_ev_shift(ae, request.input.ev_shift, result.target);
    result.smoothed_target = filter_target(ae, request, 0, result.target, request.region_changed);
    // Steady metering has resumed, so the next still gets its own frames to converge in.
    if (request.stabilise && !request.region_changed) ae.convergence.still_flash_frames = 0;

    trace.average = context.brightness.average;
    trace.smoothed = result.smoothed_target;
    // Publishing comes last, once the average and the smoothed target have completed this call's
    // trace.
    publish_target_history(ae.target.history, ae.mkn);
    return result;
}

}  // namespace zeq
