// One iteration of the white balance.
#include "awb/appearance.h"
#include "awb/light_source.h"
#include "awb/modes.h"
#include "awb/stabilization.h"
#include "awb/state.h"

namespace zeq {
namespace {

// Enters one white point as both the accurate and the final one. The colour temperature of 0 holds
// until `awb_run` computes it.
oq_zeq_awb_results result_of(polygon_point white) {
    return {white.x, white.y, white.x, white.y, 0, 0};
}

// The white point that the mode itself sets; none when the frame has to tell.
std::optional<polygon_point> requested_white(const fsa_frame& frame, awb_state& state,
                                             const oq_zeq_awb_input& input,
                                             oq_zeq_cct_range& range) {
    if (input.mode == oq_zeq_awb_mode_flash) return awb_manual_flash(frame, state, range);
    if (input.mode != oq_zeq_awb_mode_manual_white_point) return std::nullopt;
    if (input.manual_white_coordinate == nullptr) return neutral_white;
    return awb_compute_manual_wp(frame, state.params, *input.manual_white_coordinate);
}

oq_zeq_awb_results estimate_ambient(const fsa_frame& frame, awb_state& state,
                                    const oq_zeq_awb_input& input, oq_zeq_cct_range range) {
    polygon_point white = neutral_white;
    awb_outcome outcome = awb_outcome::none;
    // Each step refines the one before: the initial white point is combined with the restriction
    // maps' evidence, corrected by skin tones, and then stabilised over time. Without an initial
    // white point these steps are skipped, and the middle of the range stands in, or neutral white
    // if there is no middle either.
    if (const auto initial_wp = awb_run_initial_wp(frame, state)) {
        awb_estimate estimate =
            awb_combine_initial_and_charact_dep_wps(frame, state, range, *initial_wp);
        estimate.white = awb_skin_tone_wp_correction(frame, state, range, estimate.white);
        white = awb_wp_stabilization(frame, state, input, estimate);
        outcome = awb_outcome::estimated;
    } else if (const auto middle = awb_set_result_to_manual_cct_mid_point(state.white_map, range)) {
        white = *middle;
        outcome = awb_outcome::range_middle;
    }
    add_note(state.mkn, note::awb_outcome, static_cast<u32>(outcome));

    oq_zeq_awb_results result = result_of(white);
    awb_get_stabilized_wp(state, input.frame_use, outcome, result);
    return result;
}

oq_zeq_awb_results find_white_point(const fsa_frame& frame, awb_state& state,
                                    const oq_zeq_awb_input& input) {
    oq_zeq_cct_range range =
        awb_set_scene_mode_cct_range(state.params, input.mode, input.manual_cct_range);
    // Must come before the estimate: the flash mode gets `range` by reference, and if it yields no
    // white point, the ambient estimate goes on with the range as it was left here.
    const std::optional<polygon_point> requested = requested_white(frame, state, input, range);
    awb_compute_chromaticities(frame, state);

    // This also overrides a manual white point: `requested` is dropped when the flash lit the
    // frame.
    if (input.mode != oq_zeq_awb_mode_flash && fsa_is_flash_lit(frame.flashes))
        return result_of(awb_automatic_flash(frame, state, range));
    return requested ? result_of(*requested) : estimate_ambient(frame, state, input, range);
}

// The first frames cannot know yet how steady they are.
float ramped_in(const awb_state& state, float distance_from_convergence) {
    const float frames = to_float(state.frame_counter);
    const float ramp_frames = to_float(state.params.convergence_frames);
    // Also keeps a ramp of 0 frames from dividing by zero. With 10 frames, frame 0 reports
    // `start_up_distance`, frame 5 the midpoint between that and the measured distance, and frame
    // 10 the measured one.
    if (frames >= ramp_frames) return distance_from_convergence;
    return start_up_distance +
           (distance_from_convergence - start_up_distance) * frames / ramp_frames;
}

void awb_run_final_mkn_records(const awb_state& state) {
    // Without a filter its three notes are left out, while the result is still recorded.
    if (const filter_state_f* filter = state.wp_filter) {
        add_note(state.mkn, note::awb_filter_ring, filter->ring);
        add_note(state.mkn, note::awb_filter_count, saturate_to<i32>(filter->count));
        add_note(state.mkn, note::awb_filter_write_index, saturate_to<i32>(filter->write_index));
    }
    const oq_zeq_awb_results& result = state.results;
    add_note(state.mkn, note::awb_white_points,
             std::array{result.accurate_r_per_g, result.accurate_b_per_g, result.final_r_per_g,
                        result.final_b_per_g});
    add_note(state.mkn, note::awb_distance_from_convergence, result.distance_from_convergence);
    add_note(state.mkn, note::awb_cct, result.cct);
}

}  // namespace

oq_status awb_run(const fsa_frame* frame, awb_state* state, const oq_zeq_awb_input& input) {
    if (state == nullptr) return oq_status_bad_argument;
    // A missing frame is accepted before the first one has been processed, and then nothing in the
    // state changes. Later it is an error.
    if (frame == nullptr) return state->frame_counter == 0 ? oq_status_ok : oq_status_bad_argument;

    oq_zeq_awb_results result = find_white_point(*frame, *state, input);
    result.cct = awb_cct_of(*frame, accurate_white(result));
    // Uses the counter before it is incremented, so the first frame starts at 0. The ramp covers
    // manual and flash results too, which come in with a distance of 0.
    result.distance_from_convergence = ramped_in(*state, result.distance_from_convergence);
    awb_color_appearance_modeling(*frame, *state, result);

    // The records below read the result from the state, so it has to be stored first.
    state->results = result;
    awb_run_final_mkn_records(*state);
    ++state->frame_counter;
    // Set last, so that the steps above can still compare the current mode with that of the
    // previous frame.
    state->last_mode = wrap_to<i32>(u32{input.mode});
    return oq_status_ok;
}

}  // namespace zeq
