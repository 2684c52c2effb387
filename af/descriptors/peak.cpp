// Where each window's two filters peak: extrapolated while they rise, interpolated once they fall.
#include "af/descriptors/descriptors.h"

namespace zeq {
namespace {

// A change below this part of the focus value is lost in the noise.
constexpr i32 noise_divisor = 68;

// A peak is placed at most so many reference steps outside the stretch that the lens has covered.
constexpr float max_steps_outside = 1.5f;

struct curve_point {
    i32 position;
    i32 fv;
};

// Nothing when rounding has eaten the curvature of a nearly flat top.
std::optional<woi_peak_fit> fit_parabola(curve_point low, curve_point mid, curve_point high) {
    const i64 u = low.position, v = mid.position, w = high.position;
    const float low_fv = to_float(low.fv), mid_fv = to_float(mid.fv), high_fv = to_float(high.fv);
    const float low_basis = 1 / to_float((u - v) * (u - w));
    const float mid_basis = -1 / to_float((u - v) * (v - w));
    const float high_basis = 1 / to_float((u - w) * (v - w));
    const woi_peak_fit fit{
        .peak_fit_a = low_fv * low_basis + mid_fv * mid_basis + high_fv * high_basis,
        .peak_fit_b =
            -(to_float(v + w) * low_basis * low_fv + to_float(w + u) * mid_basis * mid_fv +
              to_float(v + u) * high_basis * high_fv),
        .peak_fit_c = low_fv * to_float(v) * to_float(w) * low_basis +
                      mid_fv * to_float(w) * to_float(u) * mid_basis +
                      high_fv * to_float(u) * to_float(v) * high_basis,
        .peak_fit_valid = true};
    // A negative `a` means that the curve opens downwards and its vertex is a maximum.
    return fit.peak_fit_a < 0 ? std::optional(fit) : std::nullopt;
}

// ---- The bounds of a peak

i32& edge_ahead(const af_state& af, peak_bounds& bounds) {
    return is_heading_near(af) ? bounds.high : bounds.low;
}

i32& edge_behind(const af_state& af, peak_bounds& bounds) {
    return is_heading_near(af) ? bounds.low : bounds.high;
}

// The step before the last one, in the direction of the search.
i32 earlier_advance(const af_state& af) {
    return (lens_position_at(af, 2) - lens_position_at(af, 1)) * af.search.search_direction;
}

// The flatter the last two steps were, the further back the peak may lie.
i32 edge_behind_flat_top(const af_state& af, i64 two_step_rise, i32 fv) {
    // For a focus value of 5400 the limits are 79 and 100. A rise of 60 reaches back to the sample
    // before the previous one, 90 to half a step behind the previous one, and 120 to the previous
    // one itself.
    if (two_step_rise < fv / noise_divisor) return lens_position_at(af, 2);
    const i32 back = two_step_rise < fv / 54 ? earlier_advance(af) / 2 : 0;
    return af.lens.previous_lens_position + af.search.search_direction * back;
}

// The part of a step that noise could account for: the step times the noise, over its `change`.
i32 noise_margin(i64 noise_travel, i32 change) {
    return saturate_to<i32>(noise_travel / change);
}

// While the value clearly rises, the interval ends at the lens and reaches back by the margin. The
// margin is added here for the edge behind, while the fall functions subtract theirs for the edge
// ahead; these signs belong together.
void bound_clear_rise(const af_state& af, peak_bounds& bounds, i32 position, i32 margin) {
    edge_ahead(af, bounds) = position;
    edge_behind(af, bounds) = position + af.search.search_direction * margin;
}

// The edge behind moves with the peak, from the highest sample to the interpolated position.
void bound_found_peak(const af_state& af, peak_bounds& bounds, i32 peak, i32 ahead) {
    edge_ahead(af, bounds) = ahead;
    i32& behind = edge_behind(af, bounds);
    // The rise left this edge relative to the highest sample, which is one frame old by now. With
    // that sample at 200, the edge at 190 and the peak at 206, it moves to 196.
    behind = saturate_to<i32>(i64{behind} + peak - af.lens.previous_lens_position);
}

// Interpolation may have moved both edges to one side of the highest sample, so the interval is
// widened to contain it again.
void include_highest_sample(const af_state& af, peak_bounds& bounds) {
    bounds.low = std::min(bounds.low, af.lens.previous_lens_position);
    bounds.high = std::max(bounds.high, af.lens.previous_lens_position);
}

// ---- Withdrawing a peak that the curve goes on to contradict

struct climb_back {
    i64 fv;
    i64 below_peak;
    i64 rise;
    i64 previous_rise;
    i32 distance_from_peak;
};

// At this pace the old peak would soon be reached again, or the lens is back at it.
bool contradicts_peak(const af_state& af, const climb_back& climb, i64 patience, i32 closeness) {
    // A rise above 1/32 of the focus value that would cover the gap in fewer than `patience`
    // steps. With a value of 3200, a rise of 150 and a patience of 8, a gap below 1200 contradicts
    // the peak.
    const auto closes_in = [&](i64 rise) {
        return rise > climb.fv / 32 && climb.below_peak < patience * rise;
    };
    // The last step and the last two together are both tried. After that, a rise of any size
    // counts if it would close the gap in half the patience. The last test looks at the lens
    // position alone.
    return closes_in(climb.rise) || closes_in(climb.rise + climb.previous_rise) ||
           climb.below_peak < patience / 2 * climb.rise ||
           closeness * climb.distance_from_peak < inf_to_85(af.lens_positions);
}

bool contradicts_second_peak(const af_state& af, const woi_record& woi, i32 position) {
    const climb_back climb{woi.stats.fv_2, woi.course.peak_fv_2 - woi.stats.fv_2,
                           woi.change.fv_rise_2, woi.change.previous_fv_rise_2,
                           std::abs(position - woi.peaks.second_peak_position)};
    // A value within the noise of the old peak is enough by itself.
    return climb.below_peak < climb.fv / noise_divisor || contradicts_peak(af, climb, 4, 16);
}

bool contradicts_first_peak(const af_state& af, const woi_record& woi, i32 position) {
    const climb_back climb{woi.stats.fv_1, woi.course.peak_fv - woi.stats.fv_1,
                           woi.change.fv_rise_1, woi.change.previous_fv_rise_1,
                           std::abs(position - woi.peaks.peak_position)};
    // In this stretch the tolerance is wider: a gap below 1/24 of the focus value withdraws the
    // peak, against 1/42 elsewhere.
    const bool in_macro_range =
        af.lens_positions.position_300 < position && position < af.lens_positions.position_100;
    return climb.below_peak < climb.fv / (in_macro_range ? 24 : 42) ||
           contradicts_peak(af, climb, 8, 12);
}

// ---- The second filter

void follow_second_rise(af_state& af, woi_record& woi, i32 position) {
    const i32 fv = woi.stats.fv_2;
    // Equality means that this frame set the pass's highest value, so `peak_fv_2` must already
    // include the frame. Below it, the peak and its interval stay as they were.
    if (fv == woi.course.peak_fv_2) {
        const bool extrapolate = is_video(af) || woi.ratio.woi_state >= woi_at_peak;
        woi.peaks.second_peak_position =
            extrapolate ? woi.ratio.extrapolated_peak_position : position;
        peak_bounds& bounds = woi.peaks.second_peak_interval;
        const i64 noise = fv / noise_divisor;
        if (woi.change.fv_rise_2 >= noise) {
            bound_clear_rise(
                af, bounds, position,
                noise_margin(last_step_size(af, position) * noise, woi.change.fv_rise_2));
        } else if (earlier_advance(af) > 0) {
            const i32 two_step_rise = fv - woi.stats.fv_history_2.at(af.frame_counter, 2);
            edge_behind(af, bounds) = edge_behind_flat_top(af, two_step_rise, fv);
        }
    }
    if (contradicts_second_peak(af, woi, position))
        af.peaks.second_peak_found_mask.remove(woi.index);
}

void follow_second_fall(af_state& af, woi_record& woi, i32 position) {
    // True in the first frame after the highest value. Later falling frames must not move the
    // peak, as their last three samples no longer surround it.
    const bool just_peaked = !af.peaks.second_peak_found_mask.has(woi.index) &&
                             woi.course.peak_fv_2 == woi.change.previous_fv_2;
    if (!just_peaked) return;
    const i32 peak = calculate_peak_lens_position(af, woi, woi.stats.fv_history_2,
                                                  woi.ratio.extrapolated_peak_position, nullptr);
    woi.peaks.second_peak_position = peak;
    af.peaks.second_peak_found_mask.add(woi.index);

    peak_bounds& bounds = woi.peaks.second_peak_interval;
    const i64 fv = woi.stats.fv_2;
    const i32 fall = woi.change.fv_fall_2;
    // A fall within the noise cannot prove that the peak is behind the lens, so the interval
    // extends to the present position.
    if (fall < fv / noise_divisor) {
        bound_found_peak(af, bounds, peak, position);
    } else if (is_heading_far(af) && af.search.reverse_needed) {
        // On the way back from a reversal, the forward pass knows this end better than the samples
        // of this one.
        bounds.low = woi.forward.second_peak_interval.low;
    } else {
        // The fall exceeds the noise here, so the edge ahead comes in to the peak plus the noise's
        // share of the way from peak to lens.
        const i32 margin = noise_margin(std::abs(position - peak) * fv / noise_divisor, fall);
        bound_found_peak(af, bounds, peak, peak - af.search.search_direction * margin);
    }
    include_highest_sample(af, bounds);
}

// ---- The first filter

// Keeps `peak` from lying far beyond `anchor` on the side that `direction` leads to.
i32 limit_peak(const af_state& af, i32 peak, i32 anchor, lens_direction direction) {
    // One-sided: with a reference step of 20 and an anchor at 300, a peak at 350 towards near
    // becomes 330, while one at 100 is left alone.
    const float reach = max_steps_outside * to_float(af.search.reference_step);
    const bool upwards = direction == towards_near;
    const float limit = upwards ? to_float(anchor) + reach : to_float(anchor) - reach;
    const bool beyond = upwards ? to_float(peak) > limit : to_float(peak) < limit;
    return beyond ? trunc_to<i32>(limit) : peak;
}

void follow_first_rise(af_state& af, woi_record& woi, i32 position) {
    const i32 fv = woi.stats.fv_1;
    const i32 rise = woi.change.fv_rise_1;
    // As in the second filter, the peak moves only while the window is at its highest value. The
    // extrapolated position is held near the lens, since a slight rise could place it far away.
    if (fv == woi.course.peak_fv) {
        woi.peaks.peak_position = limit_peak(af, woi.ratio.extrapolated_peak_position, position,
                                             af.search.search_direction);
        peak_bounds& bounds = woi.peaks.peak_interval;
        if (rise >= fv / noise_divisor) {
            // The divisor is applied after the product, which keeps the fraction that a rounded
            // noise value would lose.
            const i64 noise_travel = i64{last_step_size(af, position)} * fv / noise_divisor;
            bound_clear_rise(af, bounds, position, noise_margin(noise_travel, rise));
        } else if (earlier_advance(af) > 0) {
            edge_behind(af, bounds) =
                edge_behind_flat_top(af, i64{rise} + woi.change.previous_fv_rise_1, fv);
        } else {
            // The lens did not advance in the step before, so the sample from two frames ago says
            // nothing about the side behind.
            edge_behind(af, bounds) = af.lens.previous_lens_position;
        }
    }

    focus_peak_descriptors& all = af.peaks;
    // The mask and `peak_counter_d` must change together, here and in follow_first_fall.
    if (all.peak_found_mask.has(woi.index) && contradicts_first_peak(af, woi, position)) {
        all.peak_found_mask.remove(woi.index);
        --all.peak_counter_d;
    }
    // Has to follow the withdrawal above, so that a mark goes in the same frame as the peak it
    // belongs to.
    if (all.marked_peak_mask.has(woi.index) && has_local_flag(af, local_initial) &&
        !all.peak_found_mask.has(woi.index)) {
        all.marked_peak_mask.remove(woi.index);
        --all.marked_peak_count;
    }
}

// One reason is enough: a drop of more than 1/54 of the peak (over 100 for 5400), a ratio state at
// or past the peak, or, outside stills, a peak too low to matter against the other windows.
bool supports_passed_peak(const af_state& af, const woi_record& woi) {
    const i32 peak_fv = woi.course.peak_fv;
    const bool is_minor = to_float(peak_fv) < 0.8f * to_float(af.common.fv_percentile_30);
    return peak_fv - woi.stats.fv_1 > peak_fv / 54 || woi.ratio.woi_state >= woi_at_peak ||
           (is_minor && !is_still(af));
}

// No focus curve falls that fast; something has left the window.
bool falls_implausibly(const af_state& af, const woi_record& woi) {
    const i64 fall = woi.change.fv_fall_1;
    const float attenuation = calculate_lens_position_attenuation_factor(
        af.lens_positions, woi.peaks.peak_position, 0.6f);
    // The slope must have turned down, and the fall must either exceed about a third of the peak,
    // less where the attenuation is greater, or be out of proportion to the range of values seen
    // in the pass.
    return woi.ratio.fv_slope_change < 0 &&
           (fall > trunc_to<i32>(to_float(woi.course.peak_fv) * 0.32f / attenuation) ||
            woi.course.fv_high - woi.course.fv_low < 3 * fall / 4);
}

void follow_first_fall(af_state& af, woi_record& woi, i32 position) {
    focus_peak_descriptors& all = af.peaks;
    // Support is judged in each falling frame, whereas what follows the early return happens once
    // per peak.
    if (supports_passed_peak(af, woi)) all.peak_support_mask.add(woi.index);
    const bool just_peaked =
        !all.peak_found_mask.has(woi.index) && woi.course.peak_fv == woi.change.previous_fv_1;
    if (!just_peaked) return;

    const lens_direction direction = af.search.search_direction;
    const i32 vertex = calculate_peak_lens_position(af, woi, woi.stats.fv_history_1,
                                                    woi.ratio.extrapolated_peak_position, &woi.fit);
    // The limit looks backwards here: the peak may lie at most 1.5 reference steps behind the
    // position where the pass began.
    const i32 peak = limit_peak(af, vertex, af.search.reverse_start_position, opposite(direction));
    woi.peaks.peak_position = peak;
    // Must follow the assignment above, because the attenuation is looked up at `peak_position`.
    if (falls_implausibly(af, woi)) all.unreliable_peak_mask.add(woi.index);

    const i64 noise = woi.stats.fv_1 / noise_divisor;
    const i32 fall = woi.change.fv_fall_1;
    // A fall within the noise puts the edge at the lens. A clear one keeps it close to the peak,
    // by the same rule as in the second filter.
    const i32 ahead =
        fall < noise ? position
                     : peak - direction * noise_margin(std::abs(position - peak) * noise, fall);
    // The order matters: the edges are set first, and then the highest sample is taken in.
    bound_found_peak(af, woi.peaks.peak_interval, peak, ahead);
    include_highest_sample(af, woi.peaks.peak_interval);
    all.peak_found_mask.add(woi.index);
    ++all.peak_counter_d;
}

}  // namespace

i32 calculate_peak_lens_position(af_state& af, const woi_record& woi, const woi_ring& fv_history,
                                 i32 default_position, woi_peak_fit* fit) {
    // Without an earlier direction, a fall right after the first step may mean that the peak lies
    // on the other side of the start. The window is marked, so that follow_first_rise can take the
    // mark back, and the default is returned.
    const bool after_first_step =
        has_local_flag(af, local_initial) && af.search.previous_search_direction == no_direction;
    if (after_first_step) {
        af.peaks.marked_peak_mask.add(woi.index);
        ++af.peaks.marked_peak_count;
        return default_position;
    }

    const auto sample = [&](u32 age) {
        return curve_point{lens_position_at(af, age), fv_history.at(af.frame_counter, age)};
    };
    // Age 0 is the present frame. Towards near the positions grow with time, so the oldest sample
    // is the lowest; the other way round the ends swap.
    const curve_point low = sample(is_heading_near(af) ? 2 : 0);
    const curve_point mid = sample(1);
    const curve_point high = sample(is_heading_near(af) ? 0 : 2);
    // Strictly higher on both sides, so a plateau gives the default position.
    const bool is_maximum = low.fv < mid.fv && high.fv < mid.fv;
    const bool in_order = low.position < mid.position && mid.position < high.position;
    // A position of 0 is taken as a sample without a driven lens.
    const bool all_driven = low.position != 0 && mid.position != 0 && high.position != 0;
    // This return and the one above leave `fit` untouched; a parabola that fails below resets it.
    if (!is_maximum || !in_order || !all_driven || af.search.reverse_needed)
        return default_position;

    const std::optional<woi_peak_fit> parabola = fit_parabola(low, mid, high);
    const float vertex =
        parabola ? to_float(-parabola->peak_fit_b / (2 * parabola->peak_fit_a)) : 0;
    // With the middle sample highest, the exact vertex lies between the outer two, so only
    // rounding can push it out.
    const bool is_sound =
        parabola && vertex >= to_float(low.position) && vertex <= to_float(high.position);
    if (fit != nullptr) *fit = is_sound ? *parabola : woi_peak_fit{};
    // Once the samples have qualified, the fallback is the middle one, which was measured, and not
    // the default.
    return is_sound ? round_to<i32>(vertex) : mid.position;
}

void calculate_focus_peak_descriptors(af_state& af, woi_record& woi, i32 position) {
    // An unchanged value has a fall of 1 and so takes the falling branch. Each filter decides for
    // itself, so one may fall while the other still rises.
    if (woi.change.fv_fall_2 > 0) {
        follow_second_fall(af, woi, position);
    } else {
        follow_second_rise(af, woi, position);
    }
    if (woi.change.fv_fall_1 > 0) {
        follow_first_fall(af, woi, position);
    } else {
        follow_first_rise(af, woi, position);
    }
    focus_peak_descriptors& all = af.peaks;
    // These extremes cover windows that are not valid as well.
    all.lowest_peak_position = std::min(all.lowest_peak_position, woi.peaks.peak_position);
    all.highest_peak_position = std::max(all.highest_peak_position, woi.peaks.peak_position);
    // Comes last, because the tallies need both filters' peaks from this frame.
    if (is_valid(af, woi)) count_valid_woi(af, woi, position);
}

}  // namespace zeq
