// Whether the lens must turn: because it is going the wrong way, or to confirm a doubtful peak.
#include "af/search/search.h"

namespace zeq {
namespace {

// Returns false so that a caller can pass it straight on as the answer that no turn is needed,
// while the two flags end the search as converged.
bool end_search_in_place(af_state& af) {
    af.search.search_stopped = true;
    af.search.search_converged = true;
    return false;
}

bool is_back_at_forward_peaks(const af_state& af) {
    return !is_forward_pass(af) && af.peaks.counters.peak_counter_g > af.grid.woi_count_quarter;
}

// Video spares the viewer a second pass when the peaks lie just behind the lens.
bool video_trusts_recent_peaks(const af_state& af, i32 very_recent_needed) {
    // The bar for very recent peaks comes from the caller: a third of the windows towards near,
    // only a quarter towards far.
    const peak_counters& counters = af.peaks.counters;
    return is_video(af) &&
           (counters.peak_counter_e > very_recent_needed ||
            counters.peak_counter_f > af.grid.woi_count_half) &&
           af.selection.valid_woi_count > af.grid.woi_count_two_thirds &&
           has_enough_unsaturated_wois(af);
}

bool continued_search_was_short(const af_state& af) {
    return is_auto_continued(af) &&
           to_float(pass_travel(af)) < 0.32f * to_float(inf_to_eoc(af.lens_positions));
}

// A search start clears this mask, and a turn refills it from the peaks listed so far.
bool no_peak_seen_before(const af_state& af) {
    return af.peaks.previous_listed_peak_mask.first_word() == 0;
}

// ---- Towards near

bool chosen_peak_is_doubtful(const af_state& af) {
    const i32 chosen = af.peaks.chosen_woi;
    return has_chosen_woi(af) && (af.selection.saturated_woi_mask.has(chosen) ||
                                  af.peaks.unreliable_peak_mask.has(chosen));
}

bool rises_at_near_end(const af_state& af) {
    return is_at_near_end(af) && af.common.fv_increase_counts.slight != 0;
}

bool evidence_is_thin(const af_state& af) {
    const i32 third = af.grid.woi_count_third;
    const i32 quarter = af.grid.woi_count_quarter;
    const i32 at_peak = wois_in(af, woi_at_peak);
    // Falling windows count only beside at least one at its peak. With a third of 8, 20 falling
    // and none at peak is still few; 2 at peak and 6 falling is not.
    const bool few_clear_peaks = af.peaks.counters.peak_counter_a < quarter &&
                                 (at_peak == 0 || at_peak + wois_in(af, woi_falling) < third);
    const i32 sharp = af.ratio.peak_window_count + af.ratio.peak_window_tertiary_count;
    // A rise at the near end is left to the near analysis, which judges it in a later step.
    return few_clear_peaks && !rises_at_near_end(af) &&
           (sharp < third || af.peaks.listed_peak_count < third ||
            af.selection.direction_change_count_2 >= quarter || no_peak_seen_before(af));
}

bool few_flat_windows_remain(const af_state& af) {
    const i32 valid = af.selection.valid_woi_count;
    const i32 half = af.grid.woi_count_half;
    return af.course.search_state_counts_1.huge == 0 &&
           (is_video(af) ? valid < half : valid <= half);
}

// ---- Towards infinity

bool goes_the_wrong_way(const af_state& af, i32 position) {
    const bool no_time_to_turn =
        still_is_hurried(af) && light_level(af) <= min_lux_level_bright_light;
    // A hurried still in dim light carries on even when focus values fall, as a turn would cost
    // time it does not have.
    return !no_time_to_turn && fv_decrease_detected(af, position);
}

bool finds_nothing_at_far(const af_state& af, i32 position) {
    const i32 gained = af.course.search_state_counts_1.medium;
    // Doubling avoids the rounding of a division: if 5 is under a third of the grid, 5 gains are
    // few among 11 valid windows but not among 10.
    return position < af.lens_positions.position_950 && af.common.fv_decrease_counts.medium == 0 &&
           gained < af.grid.woi_count_third && 2 * gained < af.selection.valid_woi_count;
}

bool heads_out_into_blur(const af_state& af, i32 position) {
    const lens_position_table& table = af.lens_positions;
    // With position_300 at 400 and position_100 at 600 the limit is 530; at or beyond it blur is
    // no reason to turn.
    const float macro_limit =
        to_float(table.position_300) + 0.65f * to_float(table.position_100 - table.position_300);
    if (to_float(position) >= macro_limit || af.search.reverse_needed ||
        scene_is_in_focus_at_search(af)) {
        return false;
    }
    // On the reverse pass only the first 35 percent of the focus range after the turn counts,
    // which keeps a lens that has come far from turning back again.
    return is_forward_pass(af) ||
           share_of_focus_range(table, std::abs(position - af.search.reverse_start_position)) <
               0.35f;
}

// Such a peak was guessed from the very first step, and may lie before the start.
bool chosen_peak_is_only_marked(const af_state& af) {
    if (!has_chosen_woi(af) || is_auto_continued(af) ||
        !af.peaks.marked_peak_mask.has(af.peaks.chosen_woi)) {
        return false;
    }
    const woi_record& chosen = woi_at(af, af.peaks.chosen_woi);
    return no_peak_seen_before(af) ||
           (chosen.peaks.peak_position > af.lens_positions.position_hyperfocal &&
            af.peaks.listed_peak_count < af.grid.woi_count_half &&
            chosen.ratio.woi_state != woi_at_peak);
}

}  // namespace

bool analyze_reverse_search_need_to_near(af_state& af, i32 position) {
    const i32 valid = af.selection.valid_woi_count;
    if (is_video(af) && valid > af.grid.woi_count_three_quarters) {
        if (af.peaks.listed_peak_count == valid && position < af.lens_positions.position_950)
            return false;
        if (is_back_at_forward_peaks(af) && has_enough_unsaturated_wois(af))
            return end_search_in_place(af);
    }
    // Limited to the forward pass, so that these doubts cannot make the lens turn a second time.
    if (is_forward_pass(af) &&
        (chosen_peak_is_doubtful(af) || evidence_is_thin(af) || continued_search_was_short(af))) {
        return true;
    }
    // At the near end a reverse pass has nowhere further to go, so it ends here; a forward pass
    // turns.
    if (rises_at_near_end(af) && af.course.search_state_counts_1.large < af.grid.woi_count_quarter)
        return is_forward_pass(af) || end_search_in_place(af);
    if (video_trusts_recent_peaks(af, af.grid.woi_count_third)) return false;
    if (!is_forward_pass(af) && has_chosen_woi(af)) return false;
    return few_flat_windows_remain(af);
}

bool analyze_reverse_search_need_to_far(af_state& af, i32 position, bool passed) {
    const lens_position_table& table = af.lens_positions;
    if (passed && video_trusts_recent_peaks(af, af.grid.woi_count_quarter)) return false;
    const bool at_infinity = position < table.position_inf + inf_to_85(table) / 10;
    if (is_video(af) && is_back_at_forward_peaks(af) &&
        af.selection.valid_woi_count > af.grid.woi_count_half &&
        (has_enough_unsaturated_wois(af) || at_infinity)) {
        return end_search_in_place(af);
    }

    // Comes before the forward check because this test has a rule for the reverse pass too.
    if (heads_out_into_blur(af, position)) return true;
    if (!is_forward_pass(af)) return false;
    if (finds_nothing_at_far(af, position)) return true;
    // From here on, a peak not yet passed leaves falling focus values as the one cause to turn;
    // after it, missing, short or merely marked evidence is enough.
    if (!passed) return goes_the_wrong_way(af, position);
    return af.peaks.listed_peak_count == 0 || continued_search_was_short(af) ||
           chosen_peak_is_only_marked(af);
}

}  // namespace zeq
