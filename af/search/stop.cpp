// Whether a search must end before its own analysis says so.
#include "af/search/search.h"

namespace zeq {
namespace {

// The first two verdicts let the search run on, and the second also counts a failure. The other
// three end it, but only converged marks it as a success.
enum class stop_verdict {
    go_on,
    go_on_as_failure,
    interrupted,
    failed,
    converged,
};

// ---- The scene does not hold still

bool video_content_changes(const af_state& af) {
    const change_counts& luma = af.common.luminance_change_counts;
    const i32 quarter = af.grid.woi_count_quarter;
    // A quarter of the windows with a medium change is enough only in low light; otherwise it
    // takes half, or more than a quarter with a large change. A single window with a small rise in
    // focus value vetoes the stop.
    const bool many_change = luma.large > quarter || luma.medium >= af.grid.woi_count_half ||
                             (luma.medium > quarter && light_level(af) < min_lux_level_low_light);
    return is_video(af) && many_change && !af.scene.normalization_needed &&
           af.common.fv_increase_counts.small == 0;
}

bool camera_moves(const af_state& af) {
    // strict_stop, set in calculate_search_start_conditions after a close-up was left, selects the
    // other motion threshold here and adds one more exposure test in exposure_jumps.
    return motion_level(af) > (af.search.strict_stop ? clear_motion_level : strong_motion_level);
}

bool exposure_jumps(const af_state& af, i32 position) {
    const bool leaves_close_up = is_heading_far(af) && position > af.lens_positions.position_500;
    return (af.search.strict_stop &&
            exposure_changed_by(af, min_exposure_time_diff_multiplier_low)) ||
           (leaves_close_up && exposure_changed_by(af, max_exposure_time_diff_multiplier_low)) ||
           exposure_changed_by(af, max_exposure_time_diff_multiplier_high);
}

bool curves_follow_exposure(const af_state& af) {
    // Direction changes are blamed on exposure only if exposure did change, and then only if few
    // windows are valid, none rises, or the lens is heading far.
    return af.scene.exposure_change != 0 &&
           af.selection.direction_change_count_1 > af.grid.woi_count_quarter &&
           (af.selection.valid_woi_count < af.grid.woi_count_half ||
            af.common.fv_increase_counts.small == 0 || is_heading_far(af));
}

bool curves_ignore_lens(const af_state& af, i32 position) {
    const i32 ignoring = af.selection.direction_change_count_2;
    const i32 quarter = af.grid.woi_count_quarter;
    const bool little_to_gain =
        !is_auto_continued(af) && is_heading_far(af) &&
        af.common.fv_increase_counts.small < quarter &&
        is_farther_than(af.lens_positions, far_near_threshold_near, position);
    // More than a third of the windows is enough by itself. Between a quarter and a third, the
    // search ends only if little can still be gained.
    return ignoring > af.grid.woi_count_third || (ignoring > quarter && little_to_gain);
}

// ---- Video is sharp enough, and stops without going back and forth

bool turned_at_peak_towards_far(const af_state& af, i32 position) {
    const woi_grid& grid = af.grid;
    const bool most_at_peak = wois_in(af, woi_at_peak) > grid.woi_count_half;
    const bool many_peaked = af.ratio.peak_window_count > grid.woi_count_third &&
                             af.peaks.listed_peak_count > grid.woi_count_third;
    // Once a local step has been taken, either sign is enough. Before that, the code below wants
    // both, along with few falling windows and a chosen peak close by.
    if (has_local_flag(af, local_step_taken)) return most_at_peak || many_peaked;

    const i32 falling = wois_in(af, woi_falling);
    if (wois_in(af, woi_no_evidence) + falling == 0) return true;
    // has_chosen_woi must come before woi_at, which takes the chosen window as its index. The peak
    // has to lie less than one reference step to the near side of the lens.
    return most_at_peak && many_peaked && falling < grid.woi_count_fifth && has_chosen_woi(af) &&
           woi_at(af, af.peaks.chosen_woi).peaks.peak_position - position <
               af.search.reference_step;
}

bool stop_focus_search_video_towards_far(const af_state& af, i32 position) {
    const i32 consistency = af.search.direction_consistency;
    if (consistency == -1) return turned_at_peak_towards_far(af, position);
    // With a consistency of 0, a pending reversal means a peak may have been passed, so this path
    // declines and the search goes on.
    const bool no_peak_passed =
        consistency == 1 || consistency == 2 || (consistency == 0 && !af.search.reverse_needed);
    if (!no_peak_passed) return false;

    const i32 at_peak = wois_in(af, woi_at_peak);
    if (at_peak > af.grid.woi_count_half && wois_in(af, woi_falling) == 0) return true;
    return position < af.lens_positions.position_950 &&
           has_local_flag(af, local_step_taken | local_turned_without_peak) &&
           (af.peaks.listed_peak_count != 0 || at_peak > af.grid.woi_count_quarter);
}

// The nearer the lens stands, the more windows must be at their peak.
bool stop_focus_search_video_towards_near(const af_state& af, i32 position) {
    const woi_grid& grid = af.grid;
    const lens_position_table& table = af.lens_positions;
    if (af.selection.valid_woi_count <= grid.woi_count_three_quarters) return false;
    const i32 at_peak = wois_in(af, woi_at_peak);
    const bool many_peaked =
        at_peak > grid.woi_count_third || af.peaks.listed_peak_count > grid.woi_count_half;
    // Below position_950 nothing more is asked. The last condition holds at any position, but
    // needs over half the windows at their peak and under a quarter falling.
    return position < table.position_950 || (position < table.position_500 && many_peaked) ||
           (position < table.position_300 && at_peak > grid.woi_count_quarter) ||
           (at_peak > grid.woi_count_half && wois_in(af, woi_falling) < grid.woi_count_quarter);
}

// ---- Too few windows are left

// Windows that were dropped for their highlights are no sign of a bad search.
bool most_windows_are_lost(const af_state& af) {
    return af.selection.valid_woi_count <= af.grid.woi_count_quarter &&
           af.selection.saturated_woi_count < af.grid.woi_count_half;
}

bool centre_is_lost(const af_state& af) {
    const auto valid = [&](i32 woi) { return af.selection.valid_woi_mask.has(woi); };
    // One valid window among the centre and its neighbours is enough to keep the centre.
    return !valid(af.grid.centre_woi) && std::ranges::none_of(centre_neighbours(af.grid), valid);
}

stop_verdict judge_local_search(const af_state& af, i32 position) {
    const woi_grid& grid = af.grid;
    // Grids of fewer than nine windows are exempt, since a sixth of them is too coarse a measure.
    if (af.selection.valid_woi_count < grid.woi_count_sixth && grid.woi_count >= 9)
        return stop_verdict::failed;
    // Checked after the stricter loss above, because this verdict does not raise the failure
    // count. A quarter of 1 is exempt, so a tiny grid may go on with a single valid window.
    if (most_windows_are_lost(af) && grid.woi_count_quarter > 1) return stop_verdict::interrupted;
    if (!is_video(af)) return stop_verdict::go_on;

    const i32 consistency = af.search.direction_consistency;
    const bool sharp_enough = is_heading_far(af)
                                  ? stop_focus_search_video_towards_far(af, position)
                                  : (consistency == -1 || consistency == 0) &&
                                        stop_focus_search_video_towards_near(af, position);
    return sharp_enough ? stop_verdict::converged : stop_verdict::go_on;
}

stop_verdict judge_extended_search(const af_state& af, i32 position) {
    const woi_grid& grid = af.grid;
    const i32 valid = af.selection.valid_woi_count;
    // Losing the windows is a failure only if the search began with more than half of them and has
    // listed no peak.
    if (most_windows_are_lost(af) && af.selection.start_woi_count > grid.woi_count_half &&
        af.peaks.listed_peak_count == 0) {
        return stop_verdict::failed;
    }
    // The failure is counted on each call that ends here, while the search itself keeps running.
    if (is_video(af) && valid < grid.woi_count_third && af.search.out_of_range == lens_limit::none)
        return stop_verdict::go_on_as_failure;
    // From here on, enough valid windows or an automatically continued search rule out failure;
    // only video that needs to reverse can still converge.
    if (is_auto_continued(af) || valid > grid.woi_count_half) {
        const bool sharp_enough = is_video(af) && af.search.reverse_needed &&
                                  stop_focus_search_video_towards_near(af, position);
        return sharp_enough ? stop_verdict::converged : stop_verdict::go_on;
    }
    return centre_is_lost(af) && !still_is_hurried(af) ? stop_verdict::failed : stop_verdict::go_on;
}

stop_verdict judge_search(const af_state& af, i32 position) {
    // Disturbances are judged first, so a frame that looks sharp while the scene changes is
    // reported as interrupted and not as converged.
    if (video_content_changes(af) || camera_moves(af) || exposure_jumps(af, position) ||
        curves_follow_exposure(af) || curves_ignore_lens(af, position)) {
        return stop_verdict::interrupted;
    }
    return af.results.status == oq_zeq_af_status_local_search ? judge_local_search(af, position)
                                                              : judge_extended_search(af, position);
}

}  // namespace

bool stop_focus_search(af_state& af, i32 position) {
    const stop_verdict verdict = judge_search(af, position);
    if (verdict == stop_verdict::go_on) return false;
    // Also cleared when the search goes on as a failure; a plain go_on leaves all state as it was.
    af.search.search_converged = verdict == stop_verdict::converged;
    // The count feeds step_divisor, so a failure alters later reference steps until age_failures
    // clears it.
    if (verdict == stop_verdict::failed || verdict == stop_verdict::go_on_as_failure)
        ++af.search.failed_search_count;
    return verdict != stop_verdict::go_on_as_failure;
}

}  // namespace zeq
