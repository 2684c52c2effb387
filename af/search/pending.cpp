// Reasons to put off a search that has been voted for. Most give way as the votes pile up.
#include "af/search/search.h"

namespace zeq {
namespace {

// Tests the last exposure change first, then the distance from convergence and its swing; only
// outside stills do motion and the exposure history count as well.
bool exposure_is_unsettled(const af_state& af) {
    const focus_scene& scene = af.scene;
    const float exposure = to_float(exposure_level(af));
    const float share = is_still(af) ? min_exposure_time_diff_multiplier_high
                                     : min_exposure_time_diff_multiplier_low;
    if (std::abs(i64{scene.exposure_change}) > trunc_to<i32>(share * exposure)) return true;

    // Distances from convergence are in thousandths.
    const i64 distance = scene.ae_convergence_history.at(af.frame_counter, 0);
    // Both are needed: a steady offset of 100 is not converging, nor is a swing of 200 that has
    // come to rest at 50.
    const bool distance_swings =
        find_max_diff(scene.ae_convergence_history, af.frame_counter) > 150;
    const bool still_converging = distance_swings && std::abs(distance) > 80;
    if (is_still(af)) return still_converging;

    const i64 exposure_swing = find_max_diff(scene.exposure_history, af.frame_counter);
    if ((exposure_swing != 0 && distance < -200) || motion_level(af) > slight_motion_level)
        return true;
    // Distances this large already exceed 80, so the swing alone decides as above; what the branch
    // adds is that a wide exposure swing holds the search back too.
    if (distance > (is_video(af) ? 120 : 150)) {
        return distance_swings ||
               to_float(exposure_swing) > max_exposure_time_diff_multiplier_low * exposure;
    }
    return still_converging;
}

bool unstable_windows_keep_falling(const af_state& af) {
    const woi_grid& grid = af.grid;
    const scene_difference& difference = af.idle.difference;
    const i32 fallen = difference.fv_fall_class_counts.huge;
    // The more windows fall, the more invalid falls are asked for: a quarter of the windows once
    // half of them fall, otherwise a fifth.
    const i32 enough =
        fallen >= grid.woi_count_half ? grid.woi_count_quarter : grid.woi_count_fifth;
    // At most four fifths may be stable; with 25 windows, 20 pass and 21 do not.
    return 5 * difference.fv_stable_count <= 4 * grid.woi_count && fallen >= grid.woi_count_third &&
           difference.invalid_fall_count >= enough;
}

bool best_near_window_is_unstable(const af_state& af, i32 position) {
    const i32 best = af.idle.difference.brightest_woi;
    return best != no_woi && !af.selection.valid_woi_mask.has(best) &&
           is_nearer_than(af.lens_positions, far_near_threshold_near, position);
}

bool windows_are_rising(const af_state& af) {
    constexpr i32 votes_to_overrule = 10;
    return af.idle.difference.rising_woi_count > af.grid.woi_count_fifth &&
           af.monitoring.search_start_votes < votes_to_overrule;
}

// City lights at night would lure the lens away from infinity, where it is right.
bool video_sees_far_highlights(const af_state& af, i32 position) {
    const u32 saturated = af.selection.saturated_woi_count;
    // Above two thirds saturated the light does not matter; from half upwards it must also be
    // dimmer than the resume level.
    return is_video(af) && position < af.lens_positions.position_1200 &&
           (saturated > af.grid.woi_count_two_thirds ||
            (saturated >= af.grid.woi_count_half && light_level(af) < caf_resume_lux(af)));
}

// Holds up to and including the fifth vote. From the sixth, an unstable centre may be admitted
// instead of blocking, and three valid neighbours suffice in place of four.
bool insists_on_calm_centre(const af_state& af) {
    constexpr i32 patient_votes = 5;
    return !is_still(af) && af.monitoring.search_start_votes <= patient_votes;
}

void admit_centre_leniently(af_state& af, const woi_record& centre) {
    const auto allowed = [&](i32 divisor) {
        // Cutting the divisor by a quarter raises the limit: 1200 with divisor 8 allows 200
        // instead of 150. The lower bound of 1 avoids dividing by zero for divisors of 0 or 1.
        return centre.stats.fv_1 / std::max(1, 3 * divisor / 4);
    };
    const search_start_thresholds& limits = af.tuned.still_thresholds;
    const i32 rise = centre.change.fv_rise_1;
    if (rise < allowed(limits.fv_increase_current_iter) &&
        std::abs(rise) < allowed(limits.fv_change_current_iter)) {
        admit_stable_woi(af, centre);
    }
}

bool centre_is_unsupported(const af_state& af) {
    const auto valid = std::ranges::count_if(
        centre_neighbours(af.grid), [&](i32 woi) { return af.selection.valid_woi_mask.has(woi); });
    return valid < (insists_on_calm_centre(af) ? 4 : 3);
}

}  // namespace

// Only adds bits; reasons from an earlier call are not cleared here.
void calculate_search_pending_conditions(af_state& af, i32 position) {
    u32& reasons = af.monitoring.search_pending_reasons;
    if (exposure_is_unsettled(af)) reasons |= pending_exposure_unsettled;
    if (unstable_windows_keep_falling(af)) reasons |= pending_windows_falling;
    if (best_near_window_is_unstable(af, position)) reasons |= pending_best_window_unstable;
    if (windows_are_rising(af)) reasons |= pending_windows_rising;
    if (video_sees_far_highlights(af, position)) reasons |= pending_saturated_at_far;

    const woi_record& centre = woi_at(af, af.grid.centre_woi);
    if (!is_valid(af, centre) && !is_still(af)) {
        if (insists_on_calm_centre(af)) {
            reasons |= pending_centre_unstable;
        } else {
            admit_centre_leniently(af, centre);
        }
    }
    if (centre_is_unsupported(af)) reasons |= pending_centre_unsupported;
}

}  // namespace zeq
