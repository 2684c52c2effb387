// A frame between searches: it winds up the last search, then watches for a reason to start anew.
#include "af/descriptors/descriptors.h"
#include "af/learning/learning.h"
#include "af/search/search.h"

namespace zeq {
namespace {

// Runs the frames in which no search is stepping the lens. An unfinished video approach is
// continued first and takes up the whole frame. Otherwise the first frame after a search updates
// the learned lens data, video checks its light and its failures, and a converged result is
// accepted, postponed while the lens settles, or thrown out if the scene has changed. What remains
// is either to park the lens or to ask whether a new search is due.
void continue_video_approach(af_state& af, i32 position) {
    do_incremental_lens_adjustment(af, position);
    if (!af.search.search_converged) return;
    for (const woi_record& woi : af.wois) calculate_luminance_change_num(af, woi);
    if (scene_changed_during_approach(af, position)) af_reinit(af);
}

void learn_from_search(af_state& af, i32 position) {
    const change_counts& ranges = af.course.search_state_counts_3;
    const bool had_clear_peak =
        ranges.large > af.grid.woi_count_half || ranges.huge > af.grid.woi_count_quarter;
    if (af.search.search_converged && af.results.status == oq_zeq_af_status_success &&
        had_clear_peak)
        add_flp(af, position);

    af_learning& learning = af.learning;
    // The ranges are refreshed even when no sample was added above; infinity is updated when the
    // soc or inf limit has moved.
    const focus_range_moves moved =
        update_focus_range_parameters(af.lens_positions, af.optomechanics, learning);
    if (moved.soc || moved.inf)
        update_infinity_position(learning.data, af.lens_positions, af.optomechanics);
    estimate_percentile_parameters(learning.data, learning.parameters);
}

void suspend_continuous_focus(af_state& af) {
    af.monitoring.caf_suspended = true;
    af.idle.reference_lux = light_level(af);
    // Clearing the count here keeps give_up_after_failures, which runs next, from also reporting a
    // fail.
    af.search.failed_search_count = 0;
}

// In poor light video would hunt in plain view.
void check_video_light(af_state& af) {
    const u32 lux = light_level(af);
    bool& suspended = af.monitoring.caf_suspended;
    const bool dark_while_idle =
        lux < af.tuned.caf_suspend_lux && af.results.status == oq_zeq_af_status_idle;
    const bool dim = lux < caf_resume_lux(af);
    // With a maximum of 3, the third failure suspends focus in dim light, while in better light it
    // takes a fourth for give_up_after_failures to act.
    const bool failing_in_dim_light =
        dim && !suspended && af.search.failed_search_count >= af.tuned.max_failed_search_iterations;
    if (dark_while_idle || failing_in_dim_light) {
        suspend_continuous_focus(af);
    } else if (!dim) {
        suspended = false;
    } else if (suspended) {
        suspended = 5 * u64{lux} <= 4 * u64{af.idle.reference_lux};
    }
}

bool give_up_after_failures(af_state& af) {
    if (af.search.failed_search_count <= af.tuned.max_failed_search_iterations) return false;
    // Marking the search converged sends this same frame through review_search before the lens is
    // parked.
    af.search.search_converged = true;
    af.search.failed_search_count = 0;
    af.results.status = oq_zeq_af_status_fail;
    return true;
}

// A lens rings for a while after a long move.
bool lens_is_settling(const af_state& af, i32 position, const frame_times& times) {
    return !is_video(af) && !lens_move_finished(af) &&
           times.since_movement_start_us() <= 3 * af.optomechanics.lens_movement_time &&
           last_step_size(af, position) >= af.search.reference_step / 2;
}

void accept_focus(af_state& af) {
    for (woi_record& woi : af.wois)
        woi.reference = {woi.stats.fv_1, woi.stats.luma_sum, woi.ratio.fv_slope};
    // Clearing the flag makes the review of a finished search happen once.
    af.search.search_converged = false;
    af.search.search_stopped = false;
    af.monitoring.scene_change_frames = 0;
}

// Accepts the search's result or starts over; false while it is too early to tell.
bool review_search(af_state& af, i32 position, const frame_times& times) {
    af.search.failed_search_count = 0;
    if (!has_chosen_woi(af)) {
        accept_focus(af);
    } else if (lens_is_settling(af, position, times)) {
        // search_converged stays set, so the next idle frame asks again.
        return false;
    } else if (scene_changed_after_search(af, position)) {
        af_reinit(af);
    } else {
        accept_focus(af);
        af.monitoring.stable_frames = 0;
    }
    af.idle.reference_lux = light_level(af);
    return true;
}

// Infinity is the best guess for video that cannot focus.
void park_lens(af_state& af, i32 position) {
    constexpr i8 parking_steps = 4;
    const i32 distance = position - af.lens_positions.position_inf;
    // A distance of 50 gives four steps of 12 and leaves 2, which is within the tolerance.
    // Anything above 4 gives a step of at least 1, and a lens already beyond infinity is left
    // where it is.
    if (distance > parking_steps) {
        af.approach = {distance / parking_steps, parking_steps};
        af.search.search_direction = towards_far;
        step_lens(af, position, af.approach.adjustment_step);
    } else {
        leave_lens_at(af, position);
    }
    // A fail set by give_up_after_failures earlier in the frame must survive the parking.
    if (af.results.status != oq_zeq_af_status_fail) af.results.status = oq_zeq_af_status_idle;
}

void search_if_due(af_state& af, i32 position) {
    const std::optional<float> gain = calculate_search_start_conditions(af, position);
    if (!gain) return;
    // Under strict_stop the pending reasons are not worked out anew, so those already recorded
    // decide.
    if (!af.search.strict_stop) calculate_search_pending_conditions(af, position);
    if (af.monitoring.search_pending_reasons == 0) start_search(af, position, *gain);
}

}  // namespace

void do_idle_iteration(af_state& af, i32 position, const frame_times& times) {
    if (position == 0) return move_lens_to(af, af.lens_positions.position_inf);
    if (is_video(af) && af.approach.adjustment_steps_left > 1)
        return continue_video_approach(af, position);

    set_scene_contrast(af);
    if (af.results.final_lens_position_reached == 0) {
        // Raising the flag keeps later idle frames from learning from the same result again.
        af.results.final_lens_position_reached = 1;
        learn_from_search(af, position);
        if (is_still(af) && af.results.status != oq_zeq_af_status_idle) return;
    }

    bool gave_up = false;
    if (is_video(af)) {
        af.approach.adjustment_steps_left = 0;
        check_video_light(af);
        gave_up = give_up_after_failures(af);
    }
    if (is_still(af) && af.still.still_request_done) return;
    if (af.search.search_converged && !review_search(af, position, times)) return;

    if (gave_up || af.monitoring.caf_suspended) {
        park_lens(af, position);
    } else {
        search_if_due(af, position);
    }
}

}  // namespace zeq
