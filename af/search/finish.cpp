// The ways in which a search ends, and where each leaves the lens.
#include "af/search/search.h"

namespace zeq {
namespace {

// Settles the status, the convergence flag and the resting place of the lens once a search is
// over. The stop handlers try their cases in order: a converged search first, then a still that
// has run out of frames, then too many failures, and last an idle status that leaves room for
// another try. Video in the local search is the exception: it chooses a window and approaches it
// whatever the reason. conclude_search and abandon_search set flags and status but leave the lens
// to their callers.
bool still_is_out_of_time(const af_state& af) {
    // The limit is four fifths of the tuned maximum, in integers: with a maximum of 10, iteration
    // 8 gives 40 > 40 and is still in time, while iteration 9 gives 45 and is not.
    return is_still(af) &&
           5 * af.still.still_iteration_count > 4 * af.tuned.max_af_iter_still_af_request;
}

bool has_failed_too_often(const af_state& af) {
    return af.search.failed_search_count >= af.tuned.max_failed_search_iterations;
}

void fail_at(af_state& af, i32 target) {
    af.results.status = oq_zeq_af_status_fail;
    move_lens_to(af, target);
}

// Converged here means that the search is over, not that a peak was found; the fail status tells
// the two apart.
void fail_for_good(af_state& af) {
    af.search.search_converged = true;
    fail_at(af, af.lens_positions.position_inf);
}

// While waiting for the next search the lens is better off too far than too near, but not deep
// beyond infinity.
bool local_search_takes_step_back(const af_state& af, i32 position) {
    if (is_heading_near(af)) {
        // Heading near, the previous position is the farther one, so counts of -1, 1 and 2 step
        // back, while at -2 the lens stays.
        const i32 consistency = af.search.direction_consistency;
        if (consistency == 0) return af.search.reverse_needed;
        return consistency == 2 || consistency == 1 || consistency == -1;
    }
    return position <=
           std::min(af.lens_positions.position_inf, middle_of_overtravel(af.lens_positions));
}

void retreat_in_video(af_state& af, i32 position) {
    const lens_position_table& table = af.lens_positions;
    focus_search& search = af.search;
    i8 steps = 1;
    if (is_heading_far(af)) {
        if (position <= table.position_inf) search.search_direction = towards_near;
    } else if (is_forward_pass(af)) {
        if (position < table.position_1200) return move_lens_to(af, position);
        if (position >= table.position_950 && light_level(af) <= min_lux_level_low_light) steps = 3;
        search.search_direction = towards_far;
    } else {
        steps = max_adjustment_steps_num;
        search.search_direction = towards_far;
    }
    // A reference step of 10 gives steps of 3, and one of 2 would give 0 without the lower bound.
    af.approach = {std::max(1, search.reference_step / 3), steps};
    step_lens(af, position, af.approach.adjustment_step);
}

void retreat(af_state& af, i32 position) {
    if (is_video(af)) return retreat_in_video(af, position);
    // Decided before the next line can change the direction it depends on.
    const bool stays = is_heading_far(af) && position >= af.lens_positions.position_inf;
    if (!is_forward_pass(af)) af.search.search_direction = towards_far;
    move_lens_to(af, stays ? position : af.lens.previous_lens_position);
}

}  // namespace

i32 final_peak_position(const af_state& af) {
    const woi_peaks& peaks = woi_at(af, af.peaks.chosen_woi).peaks;
    return af.search.use_second_filter_peak ? peaks.second_peak_position : peaks.peak_position;
}

void conclude_search(af_state& af) {
    const bool in_range = af.search.out_of_range == lens_limit::none;
    af.results.status = in_range ? oq_zeq_af_status_success : oq_zeq_af_status_fail;
    af.search.search_converged = true;
}

void abandon_search(af_state& af) {
    af.results.status = still_is_out_of_time(af) ? oq_zeq_af_status_fail : oq_zeq_af_status_idle;
    af.search.search_converged = false;
    af.search.search_stopped = true;
}

void move_to_final_peak(af_state& af, i32 position) {
    if (is_video(af)) {
        begin_video_approach(af, position);
    } else {
        move_lens_to(af, final_peak_position(af));
    }
}

void handle_local_search_stop(af_state& af, i32 position) {
    const i32 previous = af.lens.previous_lens_position;
    if (is_video(af)) {
        choose_final_woi(af, position);
        begin_video_approach(af, position);
        af.results.status =
            af.search.search_converged ? oq_zeq_af_status_success : oq_zeq_af_status_idle;
    } else if (af.search.search_converged) {
        fail_at(af, previous);
    } else if (still_is_out_of_time(af)) {
        fail_at(af, position);
    } else if (has_failed_too_often(af)) {
        fail_for_good(af);
    } else {
        af.results.status = oq_zeq_af_status_idle;
        move_lens_to(af, local_search_takes_step_back(af, position) ? previous : position);
    }
}

void handle_extended_search_stop(af_state& af, i32 position) {
    // A still out of continuous focus has been kept waiting long enough by one long search.
    const bool still_gets_one_try = is_still(af) && !af.area.user_window_active &&
                                    af.request.previous_frame_use == oq_zeq_frame_use_continuous;
    if (af.search.search_converged) {
        conclude_search(af);
        // Video heading for infinity may start its approach without a chosen window; otherwise one
        // is needed, because a direct move reads its target from that window's record.
        if (has_chosen_woi(af) || (is_video(af) && is_heading_far(af))) {
            move_to_final_peak(af, position);
        } else {
            move_lens_to(af, position);
        }
    } else if (still_is_out_of_time(af) || still_gets_one_try) {
        // Unlike fail_for_good, this leaves search_converged as false.
        fail_at(af, af.lens_positions.position_inf);
    } else if (has_failed_too_often(af)) {
        fail_for_good(af);
    } else {
        af.results.status = oq_zeq_af_status_idle;
        retreat(af, position);
    }
}

}  // namespace zeq
