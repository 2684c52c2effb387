// What the ratio of the two filters and the last step say about each window: where it stands on its
// focus curve, and how far ahead its peak lies.
#include "af/descriptors/descriptors.h"

namespace zeq {
namespace {

using level = af_contrast_levels;

// Noise distorts the ratio of a weak window, so it needs a larger slope to count.
constexpr contrast_ramp high_ratio_ramp{&level::c3, &level::c8, 1.0f, 0.32f};
constexpr contrast_ramp rise_ratio_ramp{&level::c3, &level::c6, 0.8f, 0.2f};
constexpr contrast_ramp hold_ratio_ramp{&level::c2, &level::c6, 0.2f, 0.05f};
constexpr contrast_ramp clear_rise_ramp{&level::c4, &level::c8, 0.5f, 0.2f};
constexpr contrast_ramp blur_ramp{&level::c3, &level::c8, 0.6f, 0.2f};
constexpr contrast_ramp rise_slope_ramp{&level::c3, &level::c6, 0.35f, 0.2f};
constexpr contrast_ramp weight_slope_ramp{&level::c3, &level::c6, 0.75f, 0.25f};
// Runs the other way from the ramps above: a higher focus value raises the confidence here instead
// of lowering a bar.
constexpr contrast_ramp peak_weight_ramp{&level::c3, &level::c6, 0.25f, 1.0f};

// The relative rise, in 1024ths, that a nominal step on the flank of a peak brings.
constexpr float typical_rise = 62;

// The step that the lens has just taken, against the size of its range.
struct step_scale {
    float step;
    float nominal_step;
    // For a range of 1000 this lies between 300 and 10000, so steps shorter than about 17 or
    // longer than 100 make no further difference.
    float step_area;         // the step squared, within limits
    float change_threshold;  // below it the filter ratio has stopped growing
};

// One window after that step.
struct woi_reading {
    float slope;
    float slope_size;
    float slope_change;
    float rise_1;  // relative, in 1024ths
    float rise_2;
    float blur;      // about 1 where the window begins to look sharp; more when it is blurred
    float excess;    // of the first filter's gain over the second's, beyond what the step explains
    float by_ratio;  // nominal steps to the peak, judging by the ratio
    float by_rise;   // steps like the last one to the peak, judging by the rise
    // At least half the last step, because by_rise cannot fall below -0.5.
    float to_the_peak;  // in positions, from the previous position
};

step_scale scale_of_step(const af_state& af, i32 position) {
    const float range = to_float(soc_to_eoc(af.lens_positions));
    const float step = to_float(last_step_size(af, position));
    // The nominal step is 7 percent of the range, 70 for a range of 1000, and never less than 1
    // because later formulas divide by it. A step of 0 gets a threshold of 0 instead of a division
    // by zero.
    return {.step = step,
            .nominal_step = to_float(std::max(1, trunc_to<i32>(0.07f * range))),
            .step_area = std::min(10 * range, std::max(0.3f * range, step * step)),
            .change_threshold = step != 0 ? 0.0004f * (range / step) : 0};
}

void update_ratio(const af_state& af, woi_record& woi) {
    constexpr float min_slope_size = 0.001f;
    const i32 fv = woi.stats.fv_1;
    const float filter_ratio = woi.stats.fv_2 > 0 ? to_float(fv) / to_float(woi.stats.fv_2) : 0;
    float slope = filter_ratio - expected_filter_ratio(af);
    // Keeps the slope away from zero, since the blur and the clear rise are found by dividing by
    // its size. A slope of exactly 0 becomes -0.001.
    if (std::abs(slope) <= min_slope_size) slope = slope > 0 ? min_slope_size : -min_slope_size;

    woi_ratio& ratio = woi.ratio;
    // The exchange stores the new slope and hands back the old one. The state is saved here as
    // well, before locate_on_curve overwrites it, because the phase rules compare against the
    // previous state.
    ratio.previous_fv_slope = std::exchange(ratio.fv_slope, slope);
    ratio.fv_slope_change = slope - ratio.previous_fv_slope;
    ratio.previous_woi_state = ratio.woi_state;

    const af_contrast_levels& levels = af.tuned.contrast_levels;
    ratio.ratio_high_flag = fv > levels.c3 && slope > ramp_value(af, high_ratio_ramp, fv);
    ratio.woi_rise_flag = fv > levels.c3 && slope > ramp_value(af, rise_ratio_ramp, fv);
    // This flag marks a window with no sharpness to speak of. Between its ramp and that of
    // woi_rise_flag lies a middle ground where neither flag is set.
    ratio.woi_hold_flag = fv <= levels.c2 || slope < ramp_value(af, hold_ratio_ramp, fv);
    // The flag can be cleared here but not set: it lasts as long as the window stays without
    // sharpness.
    ratio.woi_reverse_flag = ratio.woi_reverse_flag && ratio.woi_hold_flag;
}

// How much faster the first filter changed than the second, and the root of that.
std::pair<float, float> filter_gains(float rise_1, float rise_2) {
    constexpr float max_gain = 6;
    constexpr float max_root = 2.5f;
    const float size_1 = std::abs(rise_1);
    const float size_2 = std::abs(rise_2);
    // With the second filter still, or falling against a rise of the first, a quotient would say
    // nothing, so the first filter's own rise stands in for it. A rise of 40 gives 6 and 2.5, a
    // rise of 3 gives 3 and about 1.73.
    if (rise_2 == 0 || (rise_2 < 0 && rise_1 > 0))
        return {std::clamp(size_1, 1.0f, max_gain), std::clamp(std::sqrt(size_1), 1.0f, max_root)};
    if (rise_1 == 0) return {1.0f, 1.0f};
    // Signs are dropped, and there is no lower limit: changes of 30 and 10 give a gain of 3,
    // changes of 10 and 40 one of 0.25.
    return {std::min(max_gain, size_1 / size_2),
            std::min(max_root, std::sqrt(size_1) / std::sqrt(size_2))};
}

woi_reading read_window(const af_state& af, const woi_record& woi, const step_scale& scale) {
    woi_reading reading{};
    reading.slope = woi.ratio.fv_slope;
    reading.slope_size = std::abs(reading.slope);
    reading.slope_change = woi.ratio.fv_slope_change;
    reading.rise_1 = to_float(woi.change.fv_rise_rel_1);
    reading.rise_2 = to_float(woi.change.fv_rise_rel_2);
    reading.blur = ramp_value(af, blur_ramp, woi.stats.fv_1) / reading.slope_size;

    const auto [gain, gain_root] = filter_gains(reading.rise_1, reading.rise_2);
    const float sharpness = reading.slope + 1;
    // A long step explains part of the gain, but less so the sharper the window is. With a nominal
    // step of 70, a step of 280 gives 2 at a slope of 0 and 1 at a slope of 1.
    const float step_excess =
        std::sqrt(std::max(1.0f, scale.step / (scale.nominal_step * (sharpness * sharpness))));
    // A gain of 3 over a step excess of 2 leaves 0.5; a gain that the step fully explains leaves
    // 0.
    reading.excess = std::max(0.0f, gain / step_excess - 1);
    reading.by_ratio = gain_root * reading.slope + 1;
    // Without any excess, the length of the step has not been allowed for yet, so the estimate is
    // scaled down here.
    if (reading.excess <= 0) reading.by_ratio /= step_excess;

    // With step and nominal step both 70, a gain of 1, a slope of 0.5 and a rise of 124, seen
    // equals typical and by_rise is 0. A gain of 3 makes it three times typical: by_rise is 1 and
    // the peak 140 positions off.
    const double seen = double{std::max(1.0f, gain)} * scale.nominal_step * scale.nominal_step *
                        std::max(0.5f, reading.slope_size) * std::abs(reading.rise_1);
    const double typical = typical_rise * scale.step_area;
    reading.by_rise = typical != 0 ? to_float((seen - typical) * 0.5 / typical) : 0;
    reading.to_the_peak = (reading.by_rise + 1) * scale.step;
    return reading;
}

// ---- The phase

float clear_rise(const af_state& af, const woi_record& woi, const woi_reading& reading) {
    // A sharper window needs less of a rise: a ramp value of 0.5 asks for 40 at a slope size of
    // 0.25, and for the minimum of 24 at 0.5.
    const double rise = 20.0 * ramp_value(af, clear_rise_ramp, woi.stats.fv_1) / reading.slope_size;
    return to_float(trunc_to<i32>(std::clamp(rise, 24.0, 52.0)));
}

// The ratio tops out just before the focus value does.
bool rises_while_ratio_levels(const woi_reading& reading, float clear) {
    // Two patterns count: the second filter rises clearly while the ratio drops, or the first does
    // while the ratio still grows. The caller has already made sure that any such growth is below
    // the threshold.
    return (reading.rise_2 > clear && reading.rise_1 > 0 && reading.slope_change < 0) ||
           (reading.rise_1 > clear && reading.slope_change > 0);
}

bool falls_while_ratio_holds(const woi_reading& reading, const step_scale& scale) {
    // Both filters must fall, and a blurred window must fall further: the first has to drop below
    // -20 at a blur of 1 and below -40 at a blur of 2.
    return reading.slope_change > -scale.change_threshold &&
           reading.rise_1 < std::min(-18.0f, -20 * reading.blur) &&
           reading.rise_2 < std::min(-28.0f, -32 * reading.blur);
}

bool falls_steeply(const af_state& af, const woi_record& woi, const woi_reading& reading,
                   const step_scale& scale) {
    const float full_slope = ramp_value(af, full_slope_ramp, woi.stats.fv_1);
    // Close to the peak a sharp window drops quickly by nature. At the full slope a change down to
    // -68 is still put down to the peak, and for sharper windows down to -96.
    const bool just_past_peak =
        reading.to_the_peak <= 1.2f * scale.nominal_step &&
        reading.rise_1 >= std::max(-96.0f, -68 * reading.slope_size / full_slope);
    return !just_past_peak && reading.rise_1 < std::clamp(-32 * reading.blur, -48.0f, -32.0f);
}

bool is_falling(const af_state& af, const woi_record& woi, const woi_reading& reading,
                const step_scale& scale) {
    const woi_phase before = woi.ratio.previous_woi_state;
    // A window without sharpness cannot begin to fall unless it had already got at least near its
    // peak.
    if (woi.ratio.woi_hold_flag && before <= woi_rising_steeply) return false;
    // Once falling, a window keeps that state until its rise reaches 16, so small wobbles do not
    // make it flicker.
    return falls_steeply(af, woi, reading, scale) || (before == woi_falling && reading.rise_1 < 16);
}

bool is_rising(const af_state& af, const woi_record& woi, const woi_reading& reading,
               const step_scale& scale) {
    // Longer steps bring larger rises, so they ask for more: four nominal steps double the demand,
    // which is capped at 48.
    const float for_step = std::max(1.0f, std::sqrt(scale.step / scale.nominal_step));
    const float for_slope =
        std::max(12.0f, 14 * reading.slope_size / ramp_value(af, rise_slope_ramp, woi.stats.fv_1));
    // The first bar is never below 28. A window that was already near its peak or past it must
    // also show a clear rise in the second filter before it is called rising again.
    return reading.rise_1 > std::clamp(16 * reading.blur, 28.0f, 48.0f) &&
           reading.rise_1 > std::min(48.0f, for_step * for_slope) &&
           (woi.ratio.previous_woi_state < woi_near_peak ||
            reading.rise_2 > clear_rise(af, woi, reading));
}

woi_phase phase_after_turn(woi_phase before, const woi_reading& reading) {
    // A fall right after near-peak means that the peak was reached, provided the ratio still grew;
    // otherwise the window stays where it was.
    if (before == woi_near_peak && reading.rise_1 < 0)
        return reading.slope_change > 0 ? woi_at_peak : woi_near_peak;
    // A window that was at its peak or falling and now rises is being approached again. A rise of
    // exactly 0 falls through to no evidence.
    if (before > woi_near_peak && reading.rise_1 > 0)
        return reading.slope_change >= 0 ? woi_rising : woi_near_peak;
    return woi_no_evidence;
}

// For a window with some sharpness that neither rises nor falls clearly.
woi_phase phase_by_sharpness(const af_state& af, const woi_ratio& ratio, const woi_reading& reading,
                             const step_scale& scale) {
    const float distance = std::trunc(reading.to_the_peak);
    if (ratio.ratio_high_flag && distance < scale.nominal_step) return woi_at_peak;
    if (ratio.woi_rise_flag && reading.rise_1 < 0 &&
        reading.rise_2 < std::min(-12.0f, -16 * reading.blur)) {
        // Both filters fell, and the distance tells how far the lens has gone: with a nominal step
        // of 70, 112 positions or more mean falling, anything less means at the peak.
        return distance >= std::trunc(1.6f * scale.nominal_step) ? woi_falling : woi_at_peak;
    }
    // The previous state is consulted only when a reversal is needed; without one, an unclear
    // reading stays unclear.
    return af.search.reverse_needed ? phase_after_turn(ratio.previous_woi_state, reading)
                                    : woi_no_evidence;
}

woi_phase phase_of(const af_state& af, const woi_record& woi, const woi_reading& reading,
                   const step_scale& scale) {
    const bool has_sharpness = !woi.ratio.woi_hold_flag;
    // Lets the near-peak and falling verdicts through only while the ratio is not clearly growing.
    // The order of the tests matters, since the first match wins and their conditions overlap.
    const bool ratio_stalls = reading.slope_change < scale.change_threshold;
    if (has_sharpness && ratio_stalls &&
        rises_while_ratio_levels(reading, clear_rise(af, woi, reading))) {
        // Video would rather stop just short than be seen to overshoot.
        const bool close_enough =
            is_video(af) && reading.by_rise < -0.15f && woi.ratio.woi_rise_flag;
        // The by_rise limit of -0.15 corresponds to a reading below 0.7 of the typical one, with
        // the peak less than 0.85 of the last step away.
        return close_enough ? woi_at_peak : woi_near_peak;
    }
    // Has to come before the falling test, or a sharp window just over its peak could be reported
    // as falling.
    if (has_sharpness && falls_while_ratio_holds(reading, scale)) return woi_at_peak;
    if (ratio_stalls && is_falling(af, woi, reading, scale)) return woi_falling;
    if (is_rising(af, woi, reading, scale))
        return reading.excess > 1 ? woi_rising_steeply : woi_rising;
    return has_sharpness ? phase_by_sharpness(af, woi.ratio, reading, scale) : woi_no_evidence;
}

// ---- The extrapolation

constexpr float undecided_weight = 0.5f;

float confidence_in(const af_state& af, const woi_record& woi, const woi_reading& reading) {
    const woi_phase phase = woi.ratio.woi_state;
    const i32 fv = woi.stats.fv_1;
    if (phase == woi_no_evidence) return undecided_weight;
    if (phase == woi_near_peak || phase == woi_at_peak) {
        const float sharpness = std::clamp(4 * reading.slope, 0.0f, 1.0f);
        // A slope of 0.25 or more earns the full factor. A slope of 0.1 gives a sharpness of 0.4
        // and so a factor of 0.52, which the ramp value then scales.
        return ramp_value(af, peak_weight_ramp, fv) *
               std::clamp(0.2f + 0.8f * sharpness, 0.2f, 1.0f);
    }
    const double sharpness =
        std::clamp(double{reading.slope_size} / ramp_value(af, weight_slope_ramp, fv), 0.25, 1.0);
    // On a flank the size of the change counts: at full sharpness a rise of 31 gives 0.5, and 62
    // or more gives 1.
    return to_float(std::min(1.0, std::abs(reading.rise_1) / double{typical_rise} * sharpness));
}

i32 distance_to_peak(const af_state& af, woi_phase phase, const woi_reading& reading,
                     const step_scale& scale) {
    const bool on_flank =
        phase == woi_rising_steeply || phase == woi_rising || phase == woi_falling;
    // With an excess of 0.5, a by_ratio of 1.5 and a nominal step of 70, the peak is 140 positions
    // off. Elsewhere the smaller of the two estimates is taken, and it may be negative.
    const i32 distance =
        on_flank && reading.excess > 0
            ? trunc_to<i32>((reading.excess + reading.by_ratio) * scale.nominal_step)
            : std::min(trunc_to<i32>(reading.by_ratio * scale.nominal_step),
                       trunc_to<i32>(reading.by_rise * scale.step));
    const i32 limit = af.optomechanics.lens_range_upper_limit;
    return std::clamp(distance, -limit, limit);
}

// A rising window's peak lies ahead of the lens, any other's behind its previous position.
i32 extrapolate_peak(const af_state& af, const woi_record& woi, i32 position, i32 distance) {
    const i32 previous = af.lens.previous_lens_position;
    const i32 backwards = distance * af.search.search_direction;
    // With a direction of 1 and a distance of 40, a rising window seen from 500 has its peak at
    // 460; one that did not rise, with the lens coming from 520, has it at 560.
    const i32 peak = woi.change.fv_rise_1 > 0 ? position - backwards : previous + backwards;
    const auto corrected = [&](i32 from, i32 to) {
        return correct_dof_assymetry(af.lens_positions, af.optomechanics, from, to);
    };
    // A peak level with the lens or nearer is capped at position_eoc, so a long extrapolation
    // cannot point beyond the end of the range.
    if (peak >= position) {
        const bool overtaken = is_heading_far(af) && woi.change.fv_rise_rel_1 > 0;
        return std::min(overtaken ? corrected(peak, position) : peak,
                        af.lens_positions.position_eoc);
    }
    const bool passed = woi.ratio.woi_state >= woi_at_peak;
    // The correction is applied between the place the distance was measured from and the peak: the
    // present position for a window not yet at its peak, the previous one for a window that has
    // passed it.
    if (is_heading_far(af) && !passed) return corrected(position, peak);
    if (is_heading_near(af) && passed && peak < previous) return corrected(previous, peak);
    return peak;
}

void locate_on_curve(const af_state& af, woi_record& woi, i32 position, const step_scale& scale) {
    woi_ratio& ratio = woi.ratio;
    // Outside a search there is no step to learn from. The state and weight become neutral, while
    // the extrapolated position keeps its last value.
    if (!is_searching(af)) {
        ratio.woi_state = woi_no_evidence;
        ratio.step_weight = undecided_weight;
        return;
    }
    const woi_reading reading = read_window(af, woi, scale);
    // The state must be stored before the next two calls, because confidence_in and
    // extrapolate_peak read it from the record.
    ratio.woi_state = phase_of(af, woi, reading, scale);
    ratio.step_weight = confidence_in(af, woi, reading);
    ratio.extrapolated_peak_position =
        extrapolate_peak(af, woi, position, distance_to_peak(af, ratio.woi_state, reading, scale));
}

}  // namespace

void calculate_in_focus_ratio_descriptors(af_state& af, i32 position) {
    constexpr float confident_weight = 0.9f;
    const step_scale scale = scale_of_step(af, position);
    in_focus_ratio_descriptors& all = af.ratio;
    // Starts at the full range and is then lowered to the smallest distance that a confident
    // window reports.
    all.far_weight_reference = soc_to_eoc(af.lens_positions);
    for (woi_record& woi : af.wois) {
        woi_ratio& ratio = woi.ratio;
        // Must come first: locate_on_curve relies on the slope, flags and previous state that it
        // sets.
        update_ratio(af, woi);
        locate_on_curve(af, woi, position, scale);
        ++all.woi_state_counts[ratio.woi_state];

        const i32 ahead =
            af.search.search_direction * (position - ratio.extrapolated_peak_position);
        // A peak behind the lens makes the distance negative, so the reference step serves as the
        // floor. With a direction of 1, a lens at 500 and a peak at 460, the distance is 40.
        ratio.far_weight_base = std::max(af.search.reference_step, ahead);
        if (ratio.step_weight > confident_weight)
            all.far_weight_reference = std::min(all.far_weight_reference, ratio.far_weight_base);

        all.fv_slope_max = std::max(all.fv_slope_max, ratio.fv_slope);
        all.fv_slope_min = std::min(all.fv_slope_min, ratio.fv_slope);
        // Sums for now; they become means after the loop, which is correct only if both were zero
        // beforehand.
        all.fv_slope_mean += ratio.fv_slope;
        all.in_focus_slope += ratio.fv_slope_change;
    }
    const float per_window = 1 / to_float(af.grid.woi_count);
    all.fv_slope_mean *= per_window;
    all.in_focus_slope *= per_window;
}

void estimate_next_focus_change(const common_statistics_descriptors& common,
                                in_focus_ratio_descriptors& ratio, i32 c12) {
    // Each extreme counts the more, the closer the mean lies to it.
    const float lowest = ratio.fv_slope_min;
    const float highest = ratio.fv_slope_max;
    const float below_mean = ratio.fv_slope_mean - lowest;
    const float above_mean = highest - ratio.fv_slope_mean;
    // Both gaps are divisors below, so this also guards against division by zero, as when every
    // window has the same slope.
    if (below_mean > 0 && above_mean > 0) {
        // For extremes of -0.2 and 0.6 with a mean of 0 the weights are 3 and 1/3, which gives
        // -0.4; the factor of 1.4 on the next line turns that into -0.56.
        const float blend = lowest * above_mean / below_mean + highest * below_mean / above_mean;
        ratio.in_focus_ratio = std::min(2.0f, 1.6f + lowest) * blend;
    } else {
        // Equals what the formula above gives for a mean halfway between the extremes, once the
        // lowest slope is at least 0.4 and the factor is at its cap.
        ratio.in_focus_ratio = 2 * (lowest + highest);
    }
    // Widening the first term makes the whole sum 64 bits wide, so three large focus values cannot
    // overflow.
    const i64 contrast = i64{common.fv_percentile_30} + common.fv_mean_1 + common.fv_percentile_87;
    // Zero means that the sum equals c12: values of 300, 400 and 800 against a c12 of 1000 give
    // 0.5.
    ratio.contrast_focus_change = to_float(contrast) / to_float(c12) - 1;
}

}  // namespace zeq
