// The local search probes both sides of where the lens stood. `direction_consistency` gains one for
// each frame that passes no peak and loses one for each that does: at +2 the peak is further off
// and the extended search takes over, at -2 it has been passed both ways.
#include "af/search/search.h"

namespace zeq {
namespace {

// Plays out the local search as a small state machine: do_local_search measures the frame and
// adjusts the count, then finalize_local_search picks a handler from it. Zero is reached in two
// ways, told apart by reverse_needed: +1 and then a peak leads to settle_or_turn, -1 and then no
// peak to go_on_after_turn. The local flags remember turns and steps already made, so that probing
// ends instead of swinging back and forth. Peaks saved at a turn serve return_to_saved_peak if the
// other side shows nothing. The reasons combined here are those turn_at_peak and close_in accept
// as grounds to finish.
constexpr u16 clear_pass_reasons =
    passed_beyond_infinity | passed_sharp_windows_fall | passed_windows_at_peak;

void analyze_local_search_direction(af_state& af, i32 position) {
    focus_search& search = af.search;
    bool must_turn = false;
    if (is_heading_near(af)) {
        must_turn = analyze_forward_peak_pass_to_near(af, position);
    } else {
        // The reasons are refreshed on the way to infinity; a frame heading near leaves the
        // earlier ones in place for the handlers.
        search.peak_pass_reasons = analyze_forward_peak_pass_to_far(af, position);
        must_turn = search.peak_pass_reasons != 0 ||
                    analyze_reverse_search_need_to_far(af, position, false);
    }
    search.direction_consistency += must_turn ? -1 : 1;
    search.reverse_needed = must_turn;
}

// Enough windows have followed the lens for its position to mean something.
bool windows_responded(const af_state& af) {
    const change_counts& ranges = af.course.search_state_counts_3;
    const bool varied = are_many(af, ranges.medium, af.grid.woi_count_half, 0.6f) ||
                        to_float(ranges.large) > share_of_valid_wois(af, 0.25f);
    return varied &&
           are_many(af, af.course.search_state_counts_1.medium, af.grid.woi_count_quarter, 0.5f);
}

bool windows_agree(const af_state& af) {
    const i32 valid = af.selection.valid_woi_count;
    const change_counts& ranges = af.course.search_state_counts_3;
    // Stills may go on with fewer windows: on a grid of 25 the first test asks for 20 valid ones,
    // while for stills anything above woi_count_half will do.
    const bool enough_left = to_float(valid) >= 0.8f * to_float(af.grid.woi_count) ||
                             (valid > af.grid.woi_count_half && is_for_stills(af));
    return enough_left && to_float(ranges.medium) > share_of_valid_wois(af, 0.3f) &&
           to_float(ranges.small) > share_of_valid_wois(af, 0.5f) &&
           to_float(af.course.search_state_counts_1.medium) >= share_of_valid_wois(af, 0.3f);
}

// ---- Moves and endings

void reverse_direction(af_state& af) {
    af.search.search_direction = opposite(af.search.search_direction);
}

void turn(af_state& af, i32 position) {
    reverse_direction(af);
    take_search_step(af, position);
}

void forget_marked_peaks(af_state& af) {
    af.peaks.marked_peak_mask.clear();
    af.peaks.marked_peak_count = 0;
}

// Starts the count afresh from the other side: the direction is flipped before the step, and
// count, votes and flags are replaced, so that what follows is not added to evidence gathered
// before.
void probe_other_side(af_state& af, i32 position, i32 step, u8 flags) {
    reverse_direction(af);
    step_lens(af, position, step);
    af.search.direction_consistency = 0;
    af.search.local_search_flags = flags;
    for (woi_record& woi : af.wois) {
        woi.change.direction_vote = vote_undecided;
        woi.change.previous_direction_vote = vote_undecided;
    }
}

// The peaks, the chosen window and the choice of filter are saved together, since
// return_to_saved_peak needs all three to find its target.
void save_final_lens_position_parameters(af_state& af) {
    for (woi_record& woi : af.wois) {
        woi.saved_peak_position = woi.peaks.peak_position;
        woi.saved_second_peak_position = woi.peaks.second_peak_position;
    }
    af.peaks.saved_chosen_woi = af.peaks.chosen_woi;
    af.search.saved_use_second_filter_peak = af.search.use_second_filter_peak;
}

void converge_with(af_state& af, oq_zeq_af_status status) {
    af.results.status = status;
    af.search.search_converged = true;
}

void conclude_at(af_state& af, i32 position) {
    // conclude_search turns the range verdict into success or fail, so the check must come first.
    af.search.out_of_range = do_out_of_range_check(af, position);
    conclude_search(af);
}

// Unlike `abandon_search`, this leaves even a hurried still another try.
void drop_search(af_state& af) {
    abandon_search(af);
    af.results.status = oq_zeq_af_status_idle;
}

// False when that ends the search.
bool choose_window_or_stop(af_state& af, i32 position) {
    const bool chosen = choose_final_woi(af, position);
    // The stop handler has then set the status and the lens target, so a caller that gets false
    // must return without moving the lens.
    if (!chosen) handle_local_search_stop(af, position);
    return chosen;
}

// ---- Two steps on without a peak

void hand_over(af_state& af, i32 position) {
    if (is_at_near_end(af) && is_heading_near(af)) {
        if (windows_responded(af)) {
            converge_with(af, oq_zeq_af_status_fail);
        } else {
            drop_search(af);
        }
        return move_lens_to(af, position);
    }

    const i32 next = calculate_next_lens_position(af, position);
    // A target of 0 or less on the way to infinity means the range is used up, so the extended
    // search would have nowhere to go.
    if (next > 0 || is_heading_near(af)) {
        af.search.local_search_flags &= wrap_to<u8>(~local_initial);
        af.results.status = oq_zeq_af_status_extended_search;
        move_lens_to(af, next);
    } else if (windows_responded(af)) {
        converge_with(af, oq_zeq_af_status_success);
        move_lens_to(af, has_chosen_woi(af) ? woi_at(af, af.peaks.chosen_woi).peaks.peak_position
                                            : position);
    } else {
        abandon_search(af);
        move_lens_to(af, af.lens_positions.position_inf);
    }
}

// ---- A step on after a turn

bool has_run_out_of_range(const af_state& af, i32 position) {
    const lens_position_table& table = af.lens_positions;
    // The far end is taken a little early: with position_soc at 100 and position_85 at 500 it lies
    // at 112, so a lens heading far at 111 has run out of range.
    const float far_end =
        to_float(table.position_soc) + 0.03f * to_float(table.position_85 - table.position_soc);
    return is_at_near_end(af) || (is_heading_far(af) && to_float(position) < far_end);
}

void end_at_range_end(af_state& af, i32 position) {
    if (windows_responded(af)) {
        converge_with(af, is_at_near_end(af) ? oq_zeq_af_status_fail : oq_zeq_af_status_success);
        af.search.failed_search_count = 0;
    } else {
        abandon_search(af);
    }
    move_lens_to(af, is_at_near_end(af) ? position : af.lens_positions.position_soc);
}

bool has_probed_enough(const af_state& af, i32 position) {
    if (!has_local_flag(af, local_step_taken)) return false;
    const bool in_far_part = is_farther_than(af.lens_positions, far_near_threshold_near, position);
    // True when heading far in the far part or near in the near part, where less range is left
    // ahead.
    const bool heads_for_closer_end = is_heading_far(af) == in_far_part;
    return heads_for_closer_end || is_video(af) ||
           (has_local_flag(af, local_windows_agree) &&
            af.selection.valid_woi_count > af.grid.woi_count_half);
}

void return_to_saved_peak(af_state& af, i32 position) {
    if (af.peaks.saved_chosen_woi == no_woi) {
        drop_search(af);
        ++af.search.failed_search_count;
        af.results.next_lens_position = position;
        return;
    }
    const woi_record& woi = woi_at(af, af.peaks.saved_chosen_woi);
    const i32 peak = af.search.saved_use_second_filter_peak ? woi.saved_second_peak_position
                                                            : woi.saved_peak_position;
    // The target comes from the saved data, so the current choice is dropped; if this converges,
    // review_search will accept the focus without its settling and scene tests.
    af.peaks.chosen_woi = no_woi;
    if (windows_responded(af)) {
        conclude_at(af, peak);
        move_lens_to(af, peak);
    } else {
        abandon_search(af);
        move_lens_to(af, position);
    }
}

void go_on_after_turn(af_state& af, i32 position) {
    u8& flags = af.search.local_search_flags;
    if (has_run_out_of_range(af, position)) {
        // The first time the range runs out, with local_initial as the sole flag, the lens crosses
        // to the other side by four thirds of a reference step (16 for a step of 12). Passing 0 as
        // the flags makes a later run-out end the search.
        if (flags != local_initial) return end_at_range_end(af, position);
        return probe_other_side(af, position, 4 * af.search.reference_step / 3, 0);
    }
    if (has_probed_enough(af, position)) return return_to_saved_peak(af, position);
    take_search_step(af, position);
    // Set after the step, so has_probed_enough can be satisfied in the next frame at the earliest.
    flags = wrap_to<u8>((flags & ~local_initial) | local_step_taken);
    if (windows_agree(af)) flags |= local_windows_agree;
}

// ---- A peak passed after a step on

// A peak that was only guessed from the very first step needs the other side to bear it out.
bool marked_peak_needs_another_look(const af_state& af, const woi_record& chosen) {
    constexpr i32 near_limit_far_limit_diff = 18;
    const i32 shift = chosen.peaks.peak_position - chosen.forward.peak_position;
    // With inf_to_85 at 180 the limit is 10: a peak found 10 or more nearer than on the forward
    // pass, in a window that has not yet reached its peak phase, is looked at again.
    if (shift >= std::abs(inf_to_85(af.lens_positions)) / near_limit_far_limit_diff &&
        chosen.ratio.woi_state < woi_at_peak) {
        return true;
    }
    return af.search.near_start &&
           (shift >= 0 || is_saturated(af, chosen) || !has_enough_unsaturated_wois(af));
}

void settle_or_turn(af_state& af, i32 position) {
    if (!choose_window_or_stop(af, position)) return;
    // Without a flag from an earlier step or turn, the peak is approached once from the other
    // side; the flag set below keeps this from repeating.
    if (!has_local_flag(af, local_step_taken | local_turned_without_peak)) {
        turn(af, position);
        af.search.local_search_flags = local_turned_without_peak;
        return;
    }

    const woi_record& chosen = woi_at(af, af.peaks.chosen_woi);
    // With 12 starting windows, 4 marked ones count as few (12 <= 12) and 5 do not (15 > 12).
    const bool few_marked = 3 * af.peaks.marked_peak_count <= af.selection.start_woi_count;
    if (!af.peaks.marked_peak_mask.has(chosen.index) || (is_video(af) && few_marked)) {
        const bool mostly_fell = chosen.change.turn_accumulator == -2;
        if (mostly_fell && is_heading_near(af)) return turn(af, position);
    } else if (marked_peak_needs_another_look(af, chosen)) {
        turn(af, position);
        // Dropping the marks keeps the same ones from asking for yet another look.
        return forget_marked_peaks(af);
    }
    conclude_at(af, af.results.next_lens_position);
    move_to_final_peak(af, position);
}

// ---- A peak passed once more than not

void turn_at_peak(af_state& af, i32 position) {
    if (has_local_flag(af, local_step_taken)) {
        if (!choose_window_or_stop(af, position)) return;
        if ((af.search.peak_pass_reasons & clear_pass_reasons) != 0) {
            converge_with(af, oq_zeq_af_status_success);
            return move_to_final_peak(af, position);
        }
    }
    turn(af, position);
    save_final_lens_position_parameters(af);
}

// ---- A peak passed both ways

void close_in(af_state& af, i32 position) {
    const bool clearly_at_infinity = (af.search.peak_pass_reasons & clear_pass_reasons) != 0 &&
                                     position < af.lens_positions.position_hyperfocal;
    if (clearly_at_infinity || is_heading_near(af) || is_video(af)) {
        // Convergence is set before choosing because the stop handler reads it when no window is
        // found: a still then fails at the previous position, while video reports success.
        converge_with(af, oq_zeq_af_status_success);
        if (choose_window_or_stop(af, position)) move_lens_to(af, final_peak_position(af));
        return;
    }
    // Outside video, a lens heading far gets one more probe towards near; the flag records it, so
    // a second arrival at -2 settles at the current position.
    if (!has_local_flag(af, local_stepped_back)) {
        probe_other_side(af, position, af.search.reference_step, local_stepped_back);
        return forget_marked_peaks(af);
    }
    move_lens_to(af, position);
    if (windows_responded(af) && wois_in(af, woi_no_evidence) < af.grid.woi_count_third) {
        conclude_at(af, position);
    } else {
        abandon_search(af);
    }
}

void finalize_local_search(af_state& af, i32 position) {
    if (af.search.search_stopped) return handle_local_search_stop(af, position);
    switch (af.search.direction_consistency) {
        case 2:
            return hand_over(af, position);
        case 1:
            return take_search_step(af, position);
        case 0:
            return af.search.reverse_needed ? settle_or_turn(af, position)
                                            : go_on_after_turn(af, position);
        case -1:
            return turn_at_peak(af, position);
        case -2:
            return close_in(af, position);
        default:
            return;
    }
}

}  // namespace

void do_local_search(af_state& af, i32 position) {
    update_search_descriptors(af, position);
    if (motion_level(af) < slight_motion_level && light_level(af) >= min_lux_level_self_calibration)
        feed_self_calibration(af, position);
    note_lens_progress(af, position);
    // The direction is judged before the stop test because handle_local_search_stop uses the count
    // and reverse_needed to place the lens.
    analyze_local_search_direction(af, position);
    af.search.search_stopped = stop_focus_search(af, position);
    finalize_local_search(af, position);
    // Asked last, since the handlers may have ended the search or handed it over, and then there
    // is no reverse pass to prepare.
    if (af.search.reverse_needed && af.results.status == oq_zeq_af_status_local_search)
        init_focus_parameters_reverse_search(af);
}

}  // namespace zeq
