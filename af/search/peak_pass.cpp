// Whether the lens has passed the peak. The nearest subject is the one wanted, so towards near all
// the windows that matter must be past theirs, while towards infinity the first few are enough.
#include "af/search/search.h"

namespace zeq {
namespace {

// Judges from the counts and window phases already held in the state whether a peak lies behind
// the lens, without changing that state. Towards near the answer is a plain yes or no, reached by
// several independent routes. Towards infinity it is a mask with one bit for each kind of
// evidence, so that callers can weigh the reasons as well as test for zero. Larger positions are
// nearer throughout.
i32 wois_past_peak(const af_state& af) {
    return wois_in(af, woi_at_peak) + wois_in(af, woi_falling);
}

bool are_most(const af_state& af, i32 windows) {
    return are_many(af, windows, af.grid.woi_count_two_thirds, 0.75f);
}

// ---- Towards near

// In the far part of the range the centre must have fallen too: a near subject may yet turn up.
bool nothing_rises_any_more(const af_state& af) {
    // Without some sign of structure, a blank scene would pass for one in which nothing rises any
    // more.
    const bool has_structure = af.common.fv_decrease_counts.large != 0 ||
                               af.course.search_state_counts_3.large != 0 ||
                               af.ratio.peak_window_count != 0;
    const bool ratio_allows = af.ratio.in_focus_ratio > 0 || af.ratio.in_focus_slope < 0;
    if (!has_structure || !ratio_allows || af.common.fv_increase_counts.slight != 0) return false;

    // The bits that remain are valid central windows neither saturated nor backed by a peak: with
    // centre 0110, valid 0111, support 0010 and no saturation, 0100 is still undecided.
    const u32 undecided_centre =
        af.grid.centre_woi_bits & af.selection.valid_woi_mask.first_word() &
        ~af.peaks.peak_support_mask.first_word() & ~af.selection.saturated_woi_mask.first_word();
    const float threshold = is_preview(af) ? far_near_threshold_far : far_near_threshold_near;
    return undecided_centre == 0 ||
           is_nearer_than(af.lens_positions, threshold, af.lens.frame_lens_position);
}

bool few_still_rise(const af_state& af) {
    const change_counts& rises = af.common.fv_increase_counts;
    // On a grid of 60 with exact fractions, 14 slight rises pass outright, and 18 pass if fewer
    // than 12 windows show a small rise.
    return rises.slight < af.grid.woi_count_quarter ||
           (rises.small < af.grid.woi_count_fifth && rises.slight < af.grid.woi_count_third);
}

bool many_fall_in_macro_range(const af_state& af) {
    const woi_grid& grid = af.grid;
    const bool first_look =
        is_forward_pass(af) && af.peaks.previous_listed_peak_mask.first_word() == 0;
    if (!first_look && !is_auto_continued(af)) return false;
    if (af.lens.frame_lens_position <= af.lens_positions.position_300 ||
        af.ratio.peak_window_tertiary_count != 0) {
        return false;
    }
    return wois_in(af, woi_falling) > grid.woi_count_third ||
           (are_many(af, af.common.fv_decrease_counts.medium, grid.woi_count_third, 0.5f) &&
            af.course.search_state_counts_2.large >= grid.woi_count_sixth);
}

bool centermost_wois_decreasing(const af_state& af) {
    // Phases are compared by their order, so `until` is the first one that no longer counts as
    // sharpening: the centre has to reach its peak, while its neighbours need just be near theirs.
    const auto sharpens = [&](const woi_record& woi, woi_phase until) {
        return woi.change.fv_fall_1 <= 0 && is_valid(af, woi) && woi.ratio.woi_state < until &&
               !woi.ratio.woi_hold_flag;
    };
    const auto neighbour_sharpens = [&](i32 index) {
        const woi_record& woi = woi_at(af, index);
        // With peak_fv at 3200 the limit is 100: a neighbour whose base is 99 counts as flat and
        // cannot hold up the verdict once the extended search has begun to iterate.
        const bool has_stayed_flat = woi.course.fv_base < woi.course.peak_fv / 32 &&
                                     af.search.extended_search_iterations != 0;
        return sharpens(woi, woi_near_peak) && !has_stayed_flat;
    };
    // True when none of the three still sharpens. An invalid or held window therefore does not
    // stand in the way, and no actual fall is required.
    return !sharpens(woi_at(af, af.grid.centre_woi), woi_at_peak) &&
           !neighbour_sharpens(af.grid.centre_left_woi) &&
           !neighbour_sharpens(af.grid.centre_right_woi);
}

bool analyze_peak_pass_to_near_video(const af_state& af) {
    const woi_grid& grid = af.grid;
    const change_counts& falls = af.common.fv_decrease_counts;
    if (falls.small > grid.woi_count_third || falls.medium > grid.woi_count_quarter ||
        falls.large > grid.woi_count_fifth ||
        af.ratio.peak_window_count >= grid.woi_count_quarter) {
        return true;
    }
    return light_level(af) < min_lux_level_very_low_light &&
           std::max(falls.small, wois_past_peak(af)) > grid.woi_count_quarter &&
           af.lens.frame_lens_position > af.lens_positions.position_500;
}

bool heads_deeper_into_blur(const af_state& af, i32 position) {
    // In the local search reverse_needed still holds the previous frame's verdict here, so this
    // route is closed right after a turn; the extended search clears it before asking.
    return af.ratio.in_focus_ratio < 0.5f && position > af.lens_positions.position_300 &&
           !af.search.reverse_needed && !scene_is_in_focus_at_search(af) &&
           af.common.fv_increase_counts.medium == 0;
}

// ---- Towards infinity

// On the way out from a near start, a fall means the wrong direction rather than a passed peak.
bool fall_means_peak(const af_state& af, i32 position) {
    return !is_forward_pass(af) || !af.search.near_start ||
           position <= af.lens_positions.position_950 ||
           (is_video(af) && position <= af.lens_positions.position_500);
}

// Nothing lies beyond infinity, so less evidence will do there.
bool has_gone_far_enough(const af_state& af, i32 position) {
    const woi_grid& grid = af.grid;
    if (position >= af.lens_positions.position_inf) return false;
    // When the last step was at least as long as the way left to 0, another of that size would use
    // up the range: at position 30 after a step of 30 there is no room left.
    if (last_step_size(af, position) >= position || af.search.out_of_range == lens_limit::far_end)
        return true;
    const i32 at_peak = wois_in(af, woi_at_peak);
    const bool some_peaked =
        std::max<i32>(af.peaks.listed_peak_count, at_peak) >= grid.woi_count_sixth;
    const bool choice_is_safe =
        are_many(af, af.peaks.peak_counter_d, grid.woi_count_quarter, 0.3f) ||
        af.common.fv_increase_counts.small < grid.woi_count_third;
    return (position < middle_of_overtravel(af.lens_positions) && some_peaked) ||
           at_peak > grid.woi_count_third || (has_chosen_woi(af) && choice_is_safe);
}

bool sharp_windows_fall(const af_state& af) {
    return are_many(af, af.ratio.peak_window_count, af.grid.woi_count_quarter, 0.5f) &&
           af.ratio.peak_window_secondary_count != 0;
}

bool most_windows_are_at_peak(const af_state& af) {
    if (af.ratio.peak_window_count == 0 && af.ratio.peak_window_tertiary_count == 0) return false;
    const i32 at_peak = wois_in(af, woi_at_peak);
    return are_many(af, at_peak, af.grid.woi_count_half, 0.6f) ||
           are_most(af, wois_past_peak(af)) ||
           (is_video(af) && at_peak > af.grid.woi_count_quarter &&
            are_most(af, at_peak + wois_in(af, woi_near_peak)));
}

// The bottom row alone is not enough: it often shows the ground before the subject.
bool enough_clear_peaks(const af_state& af) {
    const peak_counters& counters = af.peaks.counters;
    const i32 quarter = af.grid.woi_count_quarter;
    const i32 valid = af.selection.valid_woi_count;
    const i32 climbed = counters.peak_counter_a;
    const i32 levelled = counters.peak_counter_b;
    // The shares of valid windows matter when few are valid: with 8 of them, 5 climbed windows
    // pass (10 > 8), as do 3 levelled ones (9 > 8), whatever a quarter of the grid is.
    return counters.peak_counter_c != 0 &&
           (climbed > quarter || (climbed == quarter && af.scene.scene_contrast > 2) ||
            2 * climbed > valid || levelled >= quarter || 3 * levelled > valid);
}

}  // namespace

bool analyze_forward_peak_pass_to_near(const af_state& af, i32 position) {
    const bool video_sees_fall =
        is_video(af) && centermost_wois_decreasing(af) && analyze_peak_pass_to_near_video(af);
    // The near end alone forces a yes, so a sweep towards near cannot go on past it.
    return nothing_rises_any_more(af) ||
           (few_still_rise(af) && (many_fall_in_macro_range(af) || video_sees_fall)) ||
           heads_deeper_into_blur(af, position) || is_at_near_end(af);
}

u16 analyze_forward_peak_pass_to_far(const af_state& af, i32 position) {
    // The tests do not cut one another short, because the local search later asks which reasons
    // were found.
    u16 reasons = 0;
    if (fall_means_peak(af, position) && fv_decrease_detected(af, position))
        reasons |= passed_values_fall;
    if (has_gone_far_enough(af, position)) reasons |= passed_beyond_infinity;
    if (sharp_windows_fall(af)) reasons |= passed_sharp_windows_fall;
    if (most_windows_are_at_peak(af)) reasons |= passed_windows_at_peak;
    if (enough_clear_peaks(af)) reasons |= passed_clear_peaks;
    return reasons;
}

bool fv_decrease_detected(const af_state& af, i32 position) {
    const woi_grid& grid = af.grid;
    const change_counts& falls = af.common.fv_decrease_counts;
    const bool light_is_changing =
        exposure_change_size(af) >=
            min_exposure_time_diff_multiplier_low * to_float(exposure_level(af)) ||
        af.scene.normalization_state == brightness_trend::brighter;
    // Changing light can lower the values by itself, so wide agreement is asked for here, and the
    // medium and large falls are not consulted.
    if (light_is_changing) {
        return falls.small > grid.woi_count_two_thirds &&
               position < af.lens_positions.position_100 && af.ratio.in_focus_ratio > 0.5f;
    }
    const bool ratio_agrees =
        af.ratio.peak_window_count >= grid.woi_count_quarter || are_most(af, wois_past_peak(af));
    return are_many(af, falls.medium, ratio_agrees ? grid.woi_count_quarter : grid.woi_count_third,
                    0.5f) ||
           falls.large >= grid.woi_count_third ||
           are_many(af, falls.small, grid.woi_count_half, 0.75f);
}

bool scene_is_in_focus_at_search(const af_state& af) {
    // Both limits are lines over the mean relative rise: the more it falls, the less is asked.
    const float rise = to_float(af.common.fv_rise_rel_mean);
    const bool shows_no_peak =
        wois_in(af, woi_no_evidence) + wois_in(af, woi_falling) > af.grid.woi_count_two_thirds;
    // With a mean rise of 5 the limits are -0.0056 for the slope and 0.521 for the ratio; at -10
    // they become 0.0004 and 0.833, which are easier to fall below.
    const bool is_blurring = af.ratio.in_focus_slope < -0.0004f * rise - 0.0036f;
    const bool is_blurred = af.ratio.in_focus_ratio < -0.0208f * rise + 0.625f;
    // In focus is the default answer: all four signs must agree to overturn it, so a mean rise of
    // 6 or more gives true.
    return !(shows_no_peak && is_blurring && is_blurred && rise < 6);
}

}  // namespace zeq
