// Whether a search is called for: the scene must have differed from the accepted focus for some
// frames, and have come to rest again.
#include "af/descriptors/descriptors.h"
#include "af/search/search.h"

namespace zeq {
namespace {

// Serves twice: as the number of frames that confirms a change, and as the point from which an
// unchanged frame no longer resets the count.
constexpr u32 frames_to_confirm_change = 6;

i32 saturating_sum(i32 count, i32 more) {
    // The sum is formed in 64 bits, so it cannot overflow before it is limited to 32.
    return saturate_to<i32>(i64{count} + more);
}

// ---- How the frame differs from the accepted focus

// A difference reaches a class when, multiplied by the class's divisor, it exceeds its base.
change_tests classes_reached(i64 difference, i64 base, const std::array<i32, 5>& divisors) {
    // Multiplying avoids both rounding and division by zero. With a base of 1000, a difference of
    // 150 reaches a divisor of 8 (1200) but not one of 4 (600). A difference of zero or less
    // reaches nothing over a base that is not negative.
    const auto reaches = [&](i32 divisor) { return difference * divisor > base; };
    return {reaches(divisors[0]), reaches(divisors[1]), reaches(divisors[2]), reaches(divisors[3]),
            reaches(divisors[4])};
}

void compare_focus_value(af_state& af, const woi_record& woi, i32 position) {
    scene_difference& difference = af.idle.difference;
    const auto [slight, small, medium, large, huge] = af.tuned.scene_change_divisors;
    const i64 fv = woi.stats.fv_1;
    const i64 reference = woi.reference.reference_fv;

    // A weak focus value at the far end fluctuates easily, so its rise must pass the medium test
    // before it counts even as slight.
    const bool is_weak_and_far =
        position < af.lens_positions.position_950 && fv < af.tuned.contrast_levels.c6;
    // A rise is measured against the new value and a fall against the reference, which is the
    // larger of the two each time: 100 to 150 and 150 to 100 both compare 50 with 150. The factor
    // of 4 lets a much smaller rise than fall count as slight.
    count_change(
        difference.fv_rise_class_counts,
        is_weak_and_far
            ? classes_reached(fv - reference, fv, {medium, medium, medium, large, huge})
            : classes_reached(fv - reference, fv, {4 * slight, small, medium, large, huge}));

    // Kept so that the check after count_change can tell whether this very window added a huge
    // fall.
    const i32 huge_falls = difference.fv_fall_class_counts.huge;
    count_change(difference.fv_fall_class_counts,
                 classes_reached(reference - fv, reference, {slight, small, medium, large, huge}));
    if (difference.fv_fall_class_counts.huge != huge_falls && !is_valid(af, woi))
        ++difference.invalid_fall_count;
}

// Brightness varies less than a focus value, so the same change ranks two classes higher.
void compare_brightness(af_state& af, const woi_record& woi) {
    const std::array<u8, 5>& divisors = af.tuned.scene_change_divisors;
    const i64 reference = woi.reference.reference_luma;
    // Brightening and darkening share one set of counts, unlike the rises and falls of focus
    // values.
    const i64 difference = std::abs(woi.stats.luma_sum - reference);
    count_change(af.idle.difference.luma_change_class_counts,
                 {.medium = difference * divisors[0] > reference,
                  .large = difference * divisors[1] > reference,
                  .huge = difference * divisors[2] > reference});
}

// The filter ratio varies more, so its change ranks one class lower.
void compare_sharpness(af_state& af, const woi_record& woi) {
    const std::array<u8, 5>& divisors = af.tuned.scene_change_divisors;
    const float reference = woi.reference.reference_fv_slope;
    const double difference = std::abs(woi.ratio.fv_slope - reference);
    // This gate covers all the classes: a window that misses the slight class is not tested for
    // the stronger ones.
    if (difference * divisors[1] <= reference) return;
    change_counts& counts = af.idle.difference.slope_change_class_counts;
    ++counts.slight;
    if (difference * divisors[2] > reference) ++counts.small;
    if (difference * divisors[3] > reference) ++counts.medium;
    if (difference * divisors[4] > reference) ++counts.large;
}

void survey_scene(af_state& af, i32 position) {
    // A window must exceed c4 to be picked. If none does, brightest_woi keeps its earlier value,
    // and on a tie the first window stays.
    i32 strongest_fv = af.tuned.contrast_levels.c4;
    for (const woi_record& woi : af.wois) {
        compare_focus_value(af, woi, position);
        compare_brightness(af, woi);
        compare_sharpness(af, woi);
        const i32 fv = woi.stats.fv_1;
        // Counts a rise of more than 1/32 of the focus value: at 3200 a rise of 101 counts and one
        // of 100 does not. The 64-bit factor prevents overflow.
        if (fv < i64{32} * woi.change.fv_rise_1) ++af.common.fv_increase_counts.large;
        if (fv < i64{32} * woi.change.previous_fv_rise_1)
            ++af.common.previous_fv_increase_counts.large;
        if (fv > strongest_fv) {
            strongest_fv = fv;
            af.idle.difference.brightest_woi = woi.index;
        }
    }
    // Keeps the highest motion seen so far, which content_differs reads as a sign of panning.
    af.idle.max_motion = wrap_to<u8>(std::max<i32>(af.idle.max_motion, motion_level(af)));
}

// Rises and falls together.
change_counts fv_changes(const scene_difference& difference) {
    // A window cannot rise and fall in the same survey, so it adds at most one to each sum.
    const change_counts& rises = difference.fv_rise_class_counts;
    const change_counts& falls = difference.fv_fall_class_counts;
    return {rises.slight + falls.slight, rises.small + falls.small, rises.medium + falls.medium,
            rises.large + falls.large, rises.huge + falls.huge};
}

bool sharpness_differs(const af_state& af) {
    const change_counts& slopes = af.idle.difference.slope_change_class_counts;
    // The stronger the class, the fewer windows are needed, from over two thirds for slight down
    // to over a quarter for large.
    return slopes.slight > af.grid.woi_count_two_thirds || slopes.small > af.grid.woi_count_half ||
           slopes.medium > af.grid.woi_count_third || slopes.large > af.grid.woi_count_quarter;
}

// Lesser changes of the focus values only count when the brightness shows new content too.
bool content_differs(const af_state& af) {
    constexpr u8 panning_motion_level = 65;
    const woi_grid& grid = af.grid;
    const scene_difference& difference = af.idle.difference;
    const change_counts changes = fv_changes(difference);
    const change_counts& falls = difference.fv_fall_class_counts;
    const change_counts& luma = difference.luma_change_class_counts;
    const i32 half = grid.woi_count_half;
    const i32 quarter = grid.woi_count_quarter;

    // Changes this strong need no support from brightness. Medium ones count alone only if they
    // are falls, the sign of focus being lost.
    const bool changed_strongly =
        changes.large >= grid.woi_count_third || changes.huge >= quarter || falls.medium >= half;
    const bool changed_with_brightness = (changes.medium >= half && luma.large >= half) ||
                                         ((changes.small > half || changes.medium >= quarter) &&
                                          luma.large >= grid.woi_count_two_thirds);
    // For slight changes, strong motion seen since the maximum was last cleared can stand in for a
    // huge change in brightness.
    const bool was_panned =
        changes.slight > half && luma.medium >= quarter &&
        (luma.huge >= grid.woi_count_sixth || af.idle.max_motion >= panning_motion_level);
    // A loss of sharpness across the frame: one window with a small rise rules it out.
    const bool only_fell = (falls.small > grid.woi_count_third || falls.slight >= half) &&
                           difference.fv_rise_class_counts.small == 0 &&
                           luma.medium >= grid.woi_count_sixth;
    return changed_strongly || changed_with_brightness || was_panned || only_fell;
}

// A still of a face does not wait for the change to be confirmed.
bool change_is_confirmed(const af_state& af) {
    const u32 frames = af.monitoring.scene_change_frames;
    return frames >= frames_to_confirm_change ||
           (frames != 0 && af.area.face_window_active && is_still(af));
}

// ---- The focus is lost

bool still_has_run_out(const af_state& af) {
    constexpr u8 user_window_iterations = 30;
    const u8 frames = af.still.still_iteration_count;
    // With a user window both limits must be passed, so the later one decides: with a tuned limit
    // of 20, the request still waits until frame 31.
    return frames > af.tuned.max_af_iter_still_af_request &&
           (!af.area.user_window_active || frames > user_window_iterations);
}

// The longer the request has waited, the less motion it takes.
bool still_follows_motion(const af_state& af) {
    const bool from_plain_continuous =
        is_still(af) && af.request.previous_frame_use == oq_zeq_frame_use_continuous &&
        !af.area.face_window_active && !af.area.user_window_active &&
        !af.still.saturation_check_inhibit;
    const u8 frames = af.still.still_iteration_count;
    // Below three frames the logarithm would be under 1, and at zero frames it is not finite, so 1
    // is used. The motion needed falls from 50 to about 45.5 at 3 frames and about 16.7 at 20.
    const float impatience = frames < 3 ? 1 : to_float(std::log(frames));
    return from_plain_continuous && to_float(motion_level(af)) > 50 / impatience;
}

// A still of a scene that will not come to rest is taken with the lens where it is.
void report_lost_focus(af_state& af, i32 position) {
    constexpr i32 abating_motion = 8;
    const bool in_motion = still_follows_motion(af);
    // Motion that drops by 8 or more is taken to be abating. The status is then left unchanged and
    // the request waits for another frame.
    const bool motion_persists =
        in_motion && motion_level(af, 1) - motion_level(af) < abating_motion;
    if (still_has_run_out(af) || motion_persists) {
        af.results.status = oq_zeq_af_status_success;
        leave_lens_at(af, position);
        // Runs before the gain and the votes are worked out, so those already see a count of zero
        // in this frame.
        af.still.still_iteration_count = 0;
    } else if (!in_motion) {
        af.results.status = oq_zeq_af_status_idle;
    }
}

void age_failures(focus_search& search) {
    constexpr u8 frames_remembered = 8;
    // The age advances only while failures are on record. Clearing the count returns step_divisor
    // to its plain divisors.
    if (search.failed_search_count != 0 && ++search.failed_search_age > frames_remembered)
        search.failed_search_count = 0;
}

// ---- Has the scene come to rest?

bool is_dark_without_assist(const af_state& af) {
    return light_level(af) < min_lux_level_very_low_light && !af.still.saturation_check_inhibit;
}

// Widens the thresholds of calm, and lengthens the first step to match.
float unrest_gain(const af_state& af) {
    float gain = 1;
    if (is_for_stills(af)) {
        const bool is_pressed = half_of_still_frames_spent(af) ||
                                (is_dark_without_assist(af) && af.still.still_iteration_count != 0);
        gain = is_pressed ? 2 : 1.2f;
    }
    // Uses the step_gain left by an earlier frame, since vote_on_calm updates it later. With that
    // gain limited to 2.5, a pressed still reaches at most 5.
    return af.monitoring.stable_frames != 0 ? gain * af.monitoring.step_gain : gain;
}

bool luma_is_stable(const af_state& af, const woi_record& woi,
                    const search_start_thresholds& limits, float gain) {
    const i32 luma = woi.stats.luma_sum;
    const float noise = is_video(af) ? noise_factor_at_angle(std::atan(0.0833 * luma), 12)
                                     : noise_factor_at_angle(std::atan(0.05 * luma));
    const woi_change& change = woi.change;
    // With luma 1000, noise 2, gain 1.2 and a limit of 10, the change must stay below 240. The
    // comparison is strict, so a threshold of 0 is not met even by an unchanged window.
    const bool stable_now = change.luma_change < trunc_to<i32>(gain * noise * to_float(luma)) /
                                                     limits.luminance_change_current_iter;
    // The previous frame is judged without the gain, and stills skip this test in the return
    // below.
    const bool stable_before =
        change.previous_luma_change < trunc_to<i32>(to_float(change.previous_luma_sum) * noise) /
                                          limits.luminance_change_previous_iter;
    return stable_now && (stable_before || is_for_stills(af));
}

void count_stable_woi(af_state& af, const woi_record& woi, float gain) {
    const search_start_thresholds& limits =
        is_video(af) ? af.tuned.video_thresholds : af.tuned.still_thresholds;
    if (luma_is_stable(af, woi, limits, gain)) ++af.idle.difference.luma_stable_count;

    const auto allowed = [&](i32 fv, i32 divisor) {
        // The divisor sets the share of the focus value that may change: at gain 1, a value of
        // 1000 and a divisor of 10 allow 100, and a gain of 2 allows 200.
        return gain / to_float(divisor) * to_float(fv);
    };
    const i32 fv = woi.stats.fv_1;
    const i32 previous_fv = woi.change.previous_fv_1;
    const float rise = to_float(woi.change.fv_rise_1);
    const float previous_rise = to_float(woi.change.previous_fv_rise_1);
    // A rising window is counted apart and never admitted as stable. With a focus value of 0 the
    // allowance is 0 too, so an unchanged window also ends up here.
    if (rise >= allowed(fv, limits.fv_increase_current_iter)) {
        ++af.idle.difference.rising_woi_count;
    } else if (previous_rise < allowed(previous_fv, limits.fv_increase_previous_iter) &&
               std::abs(rise) < allowed(fv, limits.fv_change_current_iter) &&
               std::abs(previous_rise) < allowed(previous_fv, limits.fv_change_previous_iter) &&
               (woi.fv_spread < fv / limits.max_fv_change || is_for_stills(af))) {
        admit_stable_woi(af, woi);
    }
}

bool brightness_is_steady(const af_state& af) {
    const i32 stable = af.idle.difference.luma_stable_count;
    const u32 lux = light_level(af);
    // True when the present level is exactly the average of the other two, such as 100 with 98 and
    // 102, so a constant light passes as well.
    const bool light_is_even = !is_video(af) || 2 * lux - light_level(af, 1) == light_level(af, 2);
    // All windows stable is enough in any light. Three quarters also need even light above the
    // low-light level, and half is accepted only for a hurried still.
    return stable == af.grid.woi_count ||
           (stable > af.grid.woi_count_three_quarters && light_is_even &&
            lux > min_lux_level_low_light) ||
           (stable > af.grid.woi_count_half && still_is_hurried(af));
}

bool focus_values_are_steady(const af_state& af, i32 position) {
    const bool assist_light_is_coming_on =
        af.results.use_af_assist_light != 0 && is_still(af) && af.still.still_iteration_count == 0;
    // The light is about to change the picture, so the first frame of such a still never counts as
    // steady.
    if (assist_light_is_coming_on) return false;

    const woi_grid& grid = af.grid;
    const i32 stable = af.idle.difference.fv_stable_count;
    const bool still_cannot_wait =
        still_is_hurried(af) || (is_still(af) && is_dark_without_assist(af));
    const bool near_subject_has_gone =
        position > af.lens_positions.position_300 &&
        af.idle.difference.fv_fall_class_counts.huge > grid.woi_count_quarter;
    // In a grid of 25, video normally needs 21 stable windows. The two-thirds share is open to it
    // only when a near subject has gone; other uses need more than that share, and stills that
    // cannot wait just over half.
    return to_float(stable) > 0.8f * to_float(grid.woi_count) ||
           (stable > grid.woi_count_two_thirds && !is_video(af)) ||
           (stable > grid.woi_count_half && still_cannot_wait) ||
           (stable >= grid.woi_count_two_thirds && near_subject_has_gone);
}

// A scene that never quite calms down is met with more and more tolerance.
bool vote_on_calm(af_state& af, i32 position) {
    focus_monitoring& monitoring = af.monitoring;
    if (!brightness_is_steady(af)) {
        // Unsteady brightness alone does not lose the patience built up so far; only clear motion
        // resets it.
        if (motion_level(af) > clear_motion_level) monitoring.stable_frames = 0;
        return false;
    }
    const bool votes = focus_values_are_steady(af, position);
    // Counts frames whose brightness was steady while the focus values were not, so it measures
    // how long calm has been awaited.
    if (!votes) monitoring.stable_frames = saturating_sum(monitoring.stable_frames, 1);
    const float growth = is_video(af) ? 0.3846154f : 0.5f;
    const float patience = to_float(std::log(std::max(1, monitoring.stable_frames)));
    // The gain stays at 1 up to 7 such frames, or 13 in video, and then grows with the logarithm:
    // 20 frames give about 1.5, or 1.15 in video. It widens the tolerance and also stretches short
    // steps in calculate_next_lens_position.
    monitoring.step_gain = std::clamp(growth * patience, 1.0f, 2.5f);
    return votes;
}

bool scene_is_in_focus_idle(const af_state& af) {
    return !is_still(af) && scene_matches_accepted_focus(af);
}

// The camera has been swung away from a close-up into other light, and keeps moving. Waiting for
// calm would leave everything blurred for long.
bool has_left_close_up(const af_state& af, i32 position) {
    constexpr u32 long_change_frames = 20;
    const lens_position_table& table = af.lens_positions;
    // The limit lies a third of the way from position_300 to position_100: if these are 300 and
    // 600, the lens must stand beyond 400.
    const bool blurred_close_up =
        position > table.position_300 + (table.position_100 - table.position_300) / 3 &&
        !is_still(af) && af.ratio.in_focus_ratio < 1 && !scene_is_in_focus_idle(af);
    if (!blurred_close_up || motion_level(af) <= strong_motion_level ||
        af.monitoring.scene_change_frames <= long_change_frames) {
        return false;
    }
    // Signed 64-bit values keep the difference below from wrapping when the light has grown
    // stronger.
    const i64 lux = light_level(af);
    const i64 reference_lux = af.idle.reference_lux;
    const float noise = std::min(12.0f, noise_factor(to_float(lux)));
    // The light must differ by noise / 6 of the reference: by half of it at a noise of 3, and by
    // twice the reference at the cap of 12.
    return std::abs(reference_lux - lux) > trunc_to<i64>(to_float(reference_lux) / (6 / noise));
}

}  // namespace

// Updates the masks and both counts together so that they agree. The counts go up on every call,
// so a window must be admitted only once per frame.
void admit_stable_woi(af_state& af, const woi_record& woi) {
    ++af.idle.difference.fv_stable_count;
    af.selection.valid_woi_mask.add(woi.index);
    af.selection.woi_start_mask.add(woi.index);
    ++af.selection.start_woi_count;
}

// Relies on the counts that survey_scene fills, so it must run after it. It is not the opposite of
// content_differs: large rises in half the windows can satisfy both.
bool scene_matches_accepted_focus(const af_state& af) {
    const woi_grid& grid = af.grid;
    const scene_difference& difference = af.idle.difference;
    const change_counts changes = fv_changes(difference);
    const change_counts& falls = difference.fv_fall_class_counts;
    const auto has_reference = [](const woi_record& woi) {
        return woi.reference.reference_fv != 0;
    };
    // One window without a reference is enough to deny the match, because its differences mean
    // nothing.
    return std::ranges::all_of(af.wois, has_reference) && falls.medium <= grid.woi_count_half &&
           changes.medium != grid.woi_count && falls.large <= grid.woi_count_third &&
           changes.large < grid.woi_count_two_thirds && changes.huge < grid.woi_count_quarter &&
           2 * difference.luma_change_class_counts.huge < grid.woi_count_quarter;
}

std::optional<float> calculate_search_start_conditions(af_state& af, i32 position) {
    focus_monitoring& monitoring = af.monitoring;
    // Must come first, as the tests below read the counts it gathers.
    survey_scene(af, position);
    const bool differs = sharpness_differs(af) && content_differs(af);
    if (differs) ++monitoring.scene_change_frames;

    i32 votes = 0;
    float gain = 1;
    // Once confirmed, this block also runs in frames that no longer differ; that is when a scene
    // at rest can collect its votes.
    if (change_is_confirmed(af)) {
        report_lost_focus(af, position);
        age_failures(af.search);
        gain = unrest_gain(af);
        // Every window must be counted before vote_on_calm compares the totals with the grid.
        for (const woi_record& woi : af.wois) count_stable_woi(af, woi, gain);
        if (vote_on_calm(af, position)) ++votes;
        // Independent of calm, so one frame can give two votes and a search is reached sooner.
        // strict_stop then makes stop_focus_search apply its additional tests.
        if (has_left_close_up(af, position)) {
            ++votes;
            af.search.strict_stop = true;
        }
    }

    // Both counts are of frames in a row, but a confirmed change stands until a focus is accepted.
    if (!differs && monitoring.scene_change_frames < frames_to_confirm_change)
        monitoring.scene_change_frames = 0;
    // A frame without a vote starts the count again from zero.
    monitoring.search_start_votes =
        votes != 0 ? saturating_sum(monitoring.search_start_votes, votes) : 0;
    // Votes arise only in the confirmed branch, so a returned gain always comes from unrest_gain
    // and never from the initial 1.
    return votes != 0 ? std::optional(gain) : std::nullopt;
}

}  // namespace zeq
