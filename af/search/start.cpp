// The start of a search, and of its reverse pass.
#include "af/search/search.h"

namespace zeq {
namespace {

// Away from the closer end. From the middle, a search after a failed one tries the other way.
void choose_direction(af_state& af, i32 position) {
    const lens_position_table& table = af.lens_positions;
    focus_search& search = af.search;
    const bool past_far_part = is_nearer_than(table, far_near_threshold_far, position);
    const bool in_deep_macro = is_nearer_than(table, deep_macro_threshold_far, position);
    // Reads deep_macro as it stood before this search, so this must come before the flag is
    // rewritten below. It matters only past the far threshold; short of it the lens goes towards
    // near anyway.
    const bool tries_other_way = search.failed_search_count != 0 && !search.strict_stop &&
                                 !in_deep_macro && !search.deep_macro;
    const bool goes_far = past_far_part && !tries_other_way;
    search.search_direction = goes_far ? towards_far : towards_near;
    search.near_start = past_far_part || position >= table.position_300;
    search.deep_macro = goes_far && in_deep_macro;
}

void begin_window(const af_state& af, woi_record& woi, i32 position) {
    const peak_bounds anywhere{0, af.optomechanics.lens_range_upper_limit};
    woi.peaks = {position, position, anywhere, anywhere};
    woi.forward = woi.peaks;
    woi.saved_peak_position = position;
    woi.saved_second_peak_position = position;
    woi.fit.peak_fit_valid = false;

    // The running highs, lows and peaks start from this frame's values, so later frames are
    // compared with the starting position; course members not named here go back to their
    // defaults.
    const i32 fv_1 = woi.stats.fv_1;
    const i32 fv_2 = woi.stats.fv_2;
    woi.course = {.fv_high = fv_1,
                  .fv_low = fv_1,
                  .fv_low_2 = fv_2,
                  .peak_fv = fv_1,
                  .peak_fv_2 = fv_2,
                  .fall_peak_fv = fv_1,
                  .sample_state = 1};

    woi.change.direction_vote = vote_undecided;
    woi.change.previous_direction_vote = vote_undecided;
    woi.change.turn_accumulator = 0;
    woi.ratio.woi_state = woi_no_evidence;
    woi.ratio.previous_woi_state = woi_no_evidence;
    woi.ratio.woi_reverse_flag = true;
    woi.ratio.woi_state_history = 0;
}

// A new search drops even the masks of the previous pass, while a turn hands the listed and
// reliable ones on.
void forget_peaks(focus_peak_descriptors& peaks) {
    for (window_mask* mask :
         {&peaks.peak_found_mask, &peaks.second_peak_found_mask, &peaks.listed_peak_mask,
          &peaks.previous_listed_peak_mask, &peaks.marked_peak_mask, &peaks.reliable_peak_mask,
          &peaks.previous_reliable_peak_mask}) {
        mask->clear();
    }
    peaks.peak_counter_d = 0;
    peaks.marked_peak_count = 0;
    peaks.saved_chosen_woi = no_woi;
    peaks.last_peak_position = 0;
}

void select_windows(af_state& af) {
    woi_selection& selection = af.selection;
    selection.excluded_woi_mask.clear();
    selection.out_of_range_woi_mask.clear();
    selection.saturated_woi_mask.clear();
    selection.saturated_woi_count = 0;
    // An ordinary search keeps the windows already found valid; an auto-continued one takes in the
    // whole grid.
    if (!is_auto_continued(af)) return;
    selection.valid_woi_mask.fill();
    selection.woi_start_mask.fill();
    selection.start_woi_count = af.grid.woi_count;
}

void init_focus_parameters_search_start(af_state& af, i32 position) {
    for (woi_record& woi : af.wois) begin_window(af, woi, position);
    forget_peaks(af.peaks);
    select_windows(af);

    focus_search& search = af.search;
    search.search_pass = focus_pass::forward;
    search.previous_search_direction = no_direction;
    search.direction_consistency = 0;
    search.reverse_start_position = position;
    search.out_of_range = lens_limit::none;
    search.local_search_flags = local_initial;
    search.extended_search_iterations = 0;
    search.failed_search_age = 0;
    search.reverse_needed = false;
    search.search_start_flag = true;
    search.search_stopped = false;
    search.search_converged = false;
    search.use_second_filter_peak = false;

    af.scene.normalization_state = brightness_trend::steady;
    // find_search_frames counts up from here, so age 1 is its first look back.
    af.monitoring.frames_since_convergence = 0;
    af.idle.max_motion = 0;
    af.results.final_lens_position_reached = 0;
    // By this status do_autofocus hands the next frame to do_local_search.
    af.results.status = oq_zeq_af_status_local_search;
}

// The extended search keeps no count, so the last two frames stand in for it.
i32 turn_accumulator_at_turn(const woi_change& change) {
    // Rises in both frames give 2, falls in both give -2; one of each, or a zero, gives 0.
    if (change.fv_rise_1 > 0 && change.previous_fv_rise_1 > 0) return 2;
    return change.fv_fall_1 > 0 && change.previous_fv_fall_1 > 0 ? -2 : 0;
}

void turn_window(const af_state& af, woi_record& woi) {
    woi_course& course = woi.course;
    course.peak_fv = woi.stats.fv_1;
    course.peak_fv_2 = woi.stats.fv_2;
    course.fall_peak_fv = woi.stats.fv_1;
    // The forward pass's drop and depth are kept aside, and both restart at zero for the pass
    // back.
    course.forward_fv_drop = std::exchange(course.fv_drop, 0);
    course.forward_fv_fall_depth = std::exchange(course.fv_fall_depth, 0);
    course.sample_state = 1;
    // Copies the forward result without clearing woi.peaks, so the peak position is still there
    // when the last one is recorded after the turn.
    woi.forward = woi.peaks;
    woi.fit.peak_fit_valid = false;
    woi.ratio.woi_reverse_flag = false;
    woi.ratio.woi_state_history = 0;
    // A local search keeps the accumulator it has built up.
    if (af.results.status == oq_zeq_af_status_extended_search)
        woi.change.turn_accumulator = turn_accumulator_at_turn(woi.change);
}

}  // namespace

// The direction and the reference step are set before the first step is worked out from af. The
// windows then start at the position of the frame they were measured in, not at the target of that
// step.
void start_search(af_state& af, i32 position, float gain) {
    choose_direction(af, position);
    af.search.reference_step = calculate_reference_step_size(af);
    step_lens(af, position, first_step_size(af, gain));
    init_focus_parameters_search_start(af, position);
}

void init_focus_parameters_reverse_search(af_state& af) {
    for (woi_record& woi : af.wois) turn_window(af, woi);
    af.search.use_second_filter_peak = false;
    // heads_out_into_blur measures the way back from here.
    af.search.reverse_start_position = af.lens.frame_lens_position;

    focus_peak_descriptors& peaks = af.peaks;
    peaks.peak_found_mask.clear();
    peaks.second_peak_found_mask.clear();
    // Peaks of the pass just ended become the previous ones; the listed ones among them are what
    // no_peak_seen_before looks at.
    peaks.previous_listed_peak_mask.move_from(peaks.listed_peak_mask);
    peaks.previous_reliable_peak_mask.move_from(peaks.reliable_peak_mask);
    peaks.peak_counter_d = 0;
    if (has_chosen_woi(af))
        peaks.last_peak_position = woi_at(af, peaks.chosen_woi).peaks.peak_position;
}

}  // namespace zeq
