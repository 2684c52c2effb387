// One frame of the auto focus.
#include <algorithm>

#include "af/af.h"
#include "af/descriptors/descriptors.h"
#include "af/history.h"
#include "af/learning/learning.h"
#include "af/search/search.h"
#include "af/windows.h"
#include "fsa/light.h"
#include "fsa/motion.h"

namespace zeq {
namespace {

// In the auto focus's own counting. When the driver does not know where the lens is, it is taken to
// be where it was sent. Position 0 is a lens that has not been driven yet, in either counting.
i32 frame_position(const af_state& af, i32 reported) {
    // With an upper limit of 1023, a reported 300 becomes 723; publish_results applies the reverse
    // on the way out.
    const bool mirrored = af.lens_positions.range_inverted && reported > 0;
    const i32 position = mirrored ? af.optomechanics.lens_range_upper_limit - reported : reported;
    // The fallback is already in the auto focus's own counting and must not be mirrored. It also
    // serves when mirroring a report above the upper limit gives a negative position.
    return bounded_lens_position(position >= 0 ? position : af.results.next_lens_position);
}

void take_request(af_state& af, const oq_zeq_af_input& input) {
    // Compares with the mode of the previous frame, so it must come before the new mode is stored.
    // Staying in auto does not restart the search.
    const bool switches_to_auto =
        input.focus_mode == oq_zeq_focus_mode_auto && af.request.focus_mode != input.focus_mode;
    if (input.trigger_new_search != 0 || switches_to_auto) af_reinit(af);
    af.request.focus_mode = input.focus_mode;
    af.request.focus_metering_mode = input.focus_metering_mode;
    af.request.focus_range = input.focus_range;
    // Without new manual parameters the earlier ones stay in force.
    if (input.manual_focus != nullptr) af.request.manual = *input.manual_focus;
}

// The light stays as it is throughout a still request, since it brightens the very scene by which
// it is judged.
void decide_assist_light(af_state& af, const fsa_frame& frame, const oq_zeq_af_input& input) {
    // In both cases the previous decision stands; the light is not switched off here.
    if (input.frame_use == oq_zeq_frame_use_video || af.still.still_iteration_count != 0) return;
    const bool allowed =
        input.flash_mode == oq_zeq_flash_mode_auto || input.flash_mode == oq_zeq_flash_mode_on;
    af.results.use_af_assist_light =
        fsa_lux_level_estimate(&frame) < af.tuned.lux_level_af_assist && allowed;
}

// Asks whether the lens rests at the position last requested, with no movement pending.
// process_frame must ask before the frame changes the results.
bool is_settled(const af_state& af, i32 position) {
    const oq_zeq_af_results& results = af.results;
    return results.status >= oq_zeq_af_status_success && !af.search.search_converged &&
           results.final_lens_position_reached != 0 &&
           results.lens_action == oq_zeq_lens_action_none && position == results.next_lens_position;
}

// True when continuous focus already has the scene sharp, and the request is answered with that.
bool begin_still_request(af_state& af, i32 position) {
    // With the assist light on, the search starts afresh whatever continuous focus had found.
    if (af.results.use_af_assist_light != 0) {
        af.still.saturation_check_inhibit = true;
        af_reinit(af);
        return false;
    }
    // Any other status means there is already a search or a result, which the frame carries on
    // with.
    if (af.results.status != oq_zeq_af_status_idle) return false;
    // The stored frame use is still that of the previous frame, because take_frame_use has not run
    // yet. Position 0 is excluded as a lens not yet driven.
    const bool already_sharp = af.request.frame_use == oq_zeq_frame_use_continuous &&
                               position != 0 && scene_matches_accepted_focus(af);
    if (already_sharp) {
        af.results.status = oq_zeq_af_status_success;
        leave_lens_at(af, position);
    } else {
        af_reinit(af);
    }
    return already_sharp;
}

void take_frame_use(af_state& af, oq_zeq_frame_use frame_use) {
    af.request.frame_use = frame_use;
    if (is_still(af)) return;
    // Not reached in a still, so this keeps the last use before the still request.
    af.request.previous_frame_use = frame_use;
    af.still.still_request_done = false;
}

bool measure_windows(af_state& af, const fsa_frame& frame) {
    // Without filter responses there is nothing to measure, and process_frame ends the frame
    // before any history is written.
    if (fsa_af_responses(&frame).filter_response_1.empty()) return false;
    update_woi_layout(af, frame);
    return calculate_af_statistics(af, frame);
}

// True while the lens is still travelling.
bool get_lens_actuator_status(const frame_times& times, u64 lens_movement_time) {
    // The bound is inclusive: with the built-in 24000 microseconds, a frame at exactly 24000 still
    // counts as travelling.
    return times.since_movement_start_us() <= lens_movement_time;
}

// A frame that was exposed while the lens moved belongs to no position.
bool waits_for_lens(af_state& af, const frame_times& times) {
    lens_tracking& lens = af.lens;
    // With none of these signs the timestamps are not consulted at all.
    const bool may_be_moving = af.search.search_converged || lens.lens_wait ||
                               af.results.lens_action != oq_zeq_lens_action_none;
    if (!may_be_moving) return false;
    if (get_lens_actuator_status(times, af.optomechanics.lens_movement_time)) {
        lens.lens_wait = true;
        lens.lens_moving = true;
        // The requested movement is under way, so the request is withdrawn. From here lens_wait
        // alone keeps the check alive in the following frames.
        af.results.lens_action = oq_zeq_lens_action_none;
    } else if (lens.lens_moving) {
        // Only a movement that was seen ends the wait. If lens_wait is set while lens_moving is
        // not, the wait goes on until a frame falls within the travel time.
        lens.lens_wait = false;
        lens.lens_moving = false;
    }
    return lens.lens_wait;
}

void observe_scene(af_state& af, const fsa_frame& frame) {
    focus_scene& scene = af.scene;
    // The counter advances only with new statistics, so entries of a frame that repeats old ones
    // are overwritten by the next frame.
    const u32 now = af.frame_counter;
    scene.lux_history.at(now) = wrap_to<u32>(fsa_filtered_lux_level_estimate(&frame));
    scene.motion_history.at(now) = wrap_to<i8>(fsa_motion_level_estimate_diff_luminance(&frame));
    // Kept in thousandths: a distance of 0.25 is stored as 250.
    scene.ae_convergence_history.at(now) =
        trunc_to<i32>(fsa_exposure(&frame).distance_from_convergence * 1000);
    scene.exposure_history.at(now) = fsa_total_exposure_time(&frame);
    // Comes after the histories are filled, as it compares this frame with the one before. The
    // difference is taken in 64 bits so that it cannot overflow.
    scene.exposure_change = saturate_to<i32>(i64{exposure_level(af)} - exposure_level(af, 1));
}

void track_lens(af_state& af, i32 position, bool new_statistics) {
    const oq_zeq_focus_mode mode = af.request.focus_mode;
    // In the other modes a repeated set of statistics leaves both remembered positions alone.
    if (!new_statistics && mode != oq_zeq_focus_mode_infinity && mode != oq_zeq_focus_mode_manual)
        return;
    // If the lens was at 200 and is now at 210, previous_lens_position becomes 200 and
    // frame_lens_position 210.
    af.lens.previous_lens_position = std::exchange(af.lens.frame_lens_position, position);
    // Zero means that no target has been set yet, so the lens is taken to be wanted where it is.
    if (af.results.next_lens_position == 0) af.results.next_lens_position = position;
}

// The order matters: focus values are normalised before the descriptors are computed, the estimate
// of the next change reads both sets of descriptors, and the search step comes last.
void focus_automatically(af_state& af, i32 position, const frame_times& times) {
    init_focus_parameters(af);
    const bool lens_is_busy = is_searching(af) || af.approach.adjustment_steps_left != 0 ||
                              af.results.final_lens_position_reached == 0;
    if (lens_is_busy) normalize_focus_values(af);
    calculate_common_statistics_descriptors(af);
    calculate_in_focus_ratio_descriptors(af, position);
    estimate_next_focus_change(af.common, af.ratio, af.tuned.contrast_levels.c12);
    if (motion_level(af) <= slight_motion_level) learn_resolution(af);
    do_autofocus(af, position, times);
}

// The two distance actions convert and also store the result in the request; with no action the
// lens holds its present position. Any other action uses the stored lens position as it is.
i32 manual_target(af_state& af, i32 position) {
    oq_zeq_manual_focus_parameters& manual = af.request.manual;
    if (manual.action == oq_zeq_manual_focus_action_none) return position;
    if (manual.action == oq_zeq_manual_focus_action_focus_distance) {
        manual.lens_position = calculate_lens_position_from_focus_distance(
            af.lens_positions, af.optomechanics, wrap_to<u32>(manual.focus_distance_mm));
    } else if (manual.action == oq_zeq_manual_focus_action_focal_distance) {
        // A lens no farther from the sensor than its focal length, let alone a negative distance,
        // focuses at infinity; read as unsigned, a negative one would ask for the far end of i32.
        const u32 focal_distance_um = wrap_to<u32>(std::max(manual.focal_distance, 0));
        manual.lens_position = calculate_lens_position_from_focal_distance(
            af.lens_positions, af.optomechanics, focal_distance_um);
    }
    return manual.lens_position;
}

// Success from the first frame on, also while the lens is on its way.
void focus_at(af_state& af, i32 position, i32 target) {
    af.results.status = oq_zeq_af_status_success;
    af.results.next_lens_position = target;
    af_set_results(af, position, target);
}

void focus_by_mode(af_state& af, i32 position, const frame_times& times) {
    switch (af.request.focus_mode) {
        case oq_zeq_focus_mode_auto:
        case oq_zeq_focus_mode_auto_continued:
            return focus_automatically(af, position, times);
        case oq_zeq_focus_mode_infinity:
            return focus_at(af, position, af.lens_positions.position_inf);
        case oq_zeq_focus_mode_hyperfocal:
            return focus_at(af, position,
                            hyperfocal_lens_position(af.lens_positions, af.optomechanics));
        case oq_zeq_focus_mode_manual:
            return focus_at(af, position, manual_target(af, position));
        default:
            // An unknown mode leaves the results as they were.
            return;
    }
}

// A still must be answered in time. Waiting for the exposure does not count against it.
void limit_still_request(af_state& af, i32 position) {
    still_focus_request& still = af.still;
    if (!is_still(af)) {
        // A zero count lets the next still request begin and the assist light be decided anew.
        still.still_iteration_count = 0;
        return;
    }
    const bool is_idle = af.results.status == oq_zeq_af_status_idle;
    // Nothing is being searched and there is a result, or the request was answered earlier, so the
    // count stops.
    if (!is_searching(af) && (!is_idle || still.still_request_done)) {
        still.still_request_done = true;
        return;
    }
    if ((af.monitoring.search_pending_reasons & pending_exposure_unsettled) == 0)
        ++still.still_iteration_count;
    // With the built-in limit of 30, the 31st counted frame ends the request.
    if (still.still_iteration_count > af.tuned.max_af_iter_still_af_request) {
        // A request whose status is still idle is answered with success at the present position;
        // otherwise the search is cut short and reported as failed.
        af.results.status = is_idle ? oq_zeq_af_status_success : oq_zeq_af_status_fail;
        leave_lens_at(af, position);
    }
}

void process_frame(af_state& af, const fsa_frame& frame, const oq_zeq_af_input& input) {
    const i32 position = frame_position(af, input.lens_position);
    const frame_times times{frame.timestamp, input.lens_movement_start_timestamp};

    take_request(af, input);
    update_focus_window(af, frame, input.focus_window);
    decide_assist_light(af, frame, input);
    const bool was_settled = is_settled(af, position);
    // The beginning is told by the count, not by a change of frame use, so this holds again in
    // later frames until one has been counted.
    const bool still_begins =
        input.frame_use == oq_zeq_frame_use_still && af.still.still_iteration_count == 0;
    // Must precede take_frame_use, which would overwrite the frame use that begin_still_request
    // examines.
    if (still_begins && begin_still_request(af, position)) return;
    take_frame_use(af, input.frame_use);
    // Either return leaves the histories and the frame counter untouched.
    if (!measure_windows(af, frame) || waits_for_lens(af, times)) return;

    observe_scene(af, frame);
    const bool new_statistics = verify_statistics(af);
    track_lens(af, position, new_statistics);
    focus_by_mode(af, position, times);
    // track_lens has normally just shifted the positions, so the distance is recomputed only when
    // the lens has moved between frames.
    if (position != af.lens.previous_lens_position)
        af.results.focus_distance_mm = calculate_focus_distance(position, af.lens_positions);

    // A settled focus leaves the trace of the search that found it for the picture's maker note.
    if (!was_settled) record_frame_history(af, position);
    if (new_statistics) {
        // Advances last, so that everything recorded for this frame shares one index.
        ++af.frame_counter;
        limit_still_request(af, position);
    }
}

void publish_results(af_state& af) {
    // The mirrored value goes into the copy alone; af.results stays in the auto focus's own
    // counting, which frame_position and the search depend on.
    af.host_results = af.results;
    if (af.lens_positions.range_inverted) {
        af.host_results.next_lens_position = saturate_to<i32>(
            i64{af.optomechanics.lens_range_upper_limit} - af.results.next_lens_position);
    }
}

}  // namespace

oq_status af_run(const fsa_frame& frame, af_state& af, const oq_zeq_af_input& input) {
    // Refused before any state changes.
    if (fsa_exposure(&frame).af_grid == nullptr) return oq_status_bad_argument;
    // Switched off counts as success, and the results published earlier remain.
    if ((af.tuned.af_tuning_flags & af_flag_off) != 0) return oq_status_ok;
    process_frame(af, frame, input);
    // Also runs when process_frame returned early, so the host sees a changed status or lens
    // action at once.
    publish_results(af);
    return oq_status_ok;
}

// The reference leads into the state, and a later af_run may overwrite what it shows.
oq_zeq_af_results& af_results(af_state& af) {
    return af.host_results;
}

}  // namespace zeq
