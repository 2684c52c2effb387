/*
 * Works out the next exposures and the flash state for one run and stores them in `ae`. ae_run
 * turns the caller's input, the frame and the previous run into a constant ae_request, then takes
 * a changeable ae_plan through the stages: resume, decide, smooth, limit and publish. ae.totals
 * carries the glide between targets from run to run, and ae.previous holds what read_request
 * compares with, so remember_run has to come last. The exposure records are in slot order until
 * publish_exposures sorts them by total.
 */
#include <algorithm>

#include "ae/cold_start.h"
#include "ae/flash.h"
#include "ae/flicker.h"
#include "ae/limits.h"
#include "ae/measurement.h"
#include "ae/request.h"
#include "ae/scene_hints.h"
#include "ae/sensor.h"
#include "ae/split.h"
#include "fsa/light.h"
#include "fsa/motion.h"
#include "util/maker_note.h"

namespace zeq {
namespace {

// In the tuning's `smoothing_period`; the other bits count frames.
constexpr u32 smoothing_off_bit = 0x80;

// A period of 0x84 gives 4 frames, as does 0x04. The result can be 0, which is why those that
// divide by it add 1 first.
u32 smoothing_frames(const ae_state& ae) {
    return ae_tuning_of(ae).smoothing_period & ~smoothing_off_bit;
}

// ---- The request

bool is_same(const oq_coordinate_point& a, const oq_coordinate_point& b) {
    return a.x == b.x && a.y == b.y;
}

bool is_same(const oq_coordinate_rect& a, const oq_coordinate_rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

template <class Region>
bool has_changed(const Region* now, const std::optional<Region>& before) {
    if (now == nullptr || !before) return (now != nullptr) != before.has_value();
    return !is_same(*now, *before);
}

template <class Region>
std::optional<Region> copy_of(const Region* region) {
    return region != nullptr ? std::optional(*region) : std::nullopt;
}

// An ISO wins over an analog gain when both are given. An analog gain below 1 counts as not given,
// and without either the gain stays automatic.
std::optional<float> manual_gain_of(const oq_zeq_ae_input& input, u16 base_iso) {
    if (input.manual_iso > 0) return gain_for_iso(input.manual_iso, base_iso);
    if (input.manual_analog_gain >= 1) return input.manual_analog_gain;
    return std::nullopt;
}

// A preview must not follow the flash of a still that was taken in between.
const fsa_frame* frame_to_meter(const fsa_frame* latest, oq_zeq_frame_use use) {
    const bool preview = use == oq_zeq_frame_use_preview || use == oq_zeq_frame_use_continuous;
    return preview ? fsa_get_nonflash_frame(latest) : latest;
}

ae_request read_request(const fsa_frame* latest, const ae_state& ae, const oq_zeq_ae_input& input) {
    const ae_previous_run& previous = ae.previous;
    ae_request request{.input = input, .frame = frame_to_meter(latest, input.frame_use)};
    if (is_usable_sensor(input.sensor_descriptor)) request.sensor = input.sensor_descriptor;
    request.still = input.frame_use == oq_zeq_frame_use_still;
    request.manual_time = input.manual_exposure_time_us > 0;
    request.manual_gain = manual_gain_of(input, ae.module.base_iso);

    // The focus results and the grid flag come from the newest frame, even when a preview meters
    // on another one.
    if (latest != nullptr) {
        if (const oq_zeq_af_results* focus = latest->af_results) {
            request.assist_light = focus->use_af_assist_light != 0;
            request.focus_distance_mm = focus->focus_distance_mm;
        }
        const bool has_region =
            input.exposure_coordinate != nullptr || input.exposure_window != nullptr;
        request.grid_changed = has_region && latest->weight_grid_changed;
        // While a preview keeps metering on the same frame, none counts as new and the glide stays
        // at its step.
        request.new_frame = request.frame->timestamp != previous.last_frame_timestamp;
    }
    request.frame_use_changed = input.frame_use != previous.prev_frame_use;
    request.ev_changed = input.ev_shift != previous.prev_ev_shift;
    request.region_changed = has_changed(input.exposure_coordinate, previous.prev_point) ||
                             has_changed(input.exposure_window, previous.prev_window);
    // Any one of these four makes smooth_targets return early, so that the full target applies in
    // this very run.
    request.stabilise =
        !request.still && !request.assist_light && !request.ev_changed && !is_judging_bracket(ae);
    return request;
}

// Starts from the tuning's flags and lets the caller override five of them: on sets the bit, off
// clears it, and another setting leaves the tuning's choice.
u32 effective_features(u32 flags, const oq_zeq_ae_feature_switches* switches) {
    if (switches == nullptr) return flags;
    const auto apply = [&](oq_zeq_tristate setting, u32 feature) {
        if (setting == oq_zeq_tristate_on) flags |= feature;
        if (setting == oq_zeq_tristate_off) flags &= ~feature;
    };
    apply(switches->motion_blur_limit, ae_feature_motion_blur_limit);
    apply(switches->backlight_compensation, ae_feature_backlight_compensation);
    apply(switches->face_priority, ae_feature_face_priority);
    apply(switches->red_eye_preflash, ae_feature_red_eye_preflash);
    apply(switches->fill_in_flash, ae_feature_fill_in_flash);
    return flags;
}

// Has to run before the plan is made, as later stages read these from `ae`: split_exposure takes
// the flicker mode and the time step, and find_limits asks for the motion blur feature.
void settle_modes(ae_state& ae, const ae_request& request) {
    const oq_zeq_ae_input& input = request.input;
    ae.feature_flags = effective_features(ae_tuning_of(ae).feature_flags, input.feature_switches);
    ae.time_step = calculate_exposure_time_step(request.sensor);
    ae.results.flicker_reduction_mode = calculate_flicker_reduction_mode(
        request.frame, ae, input.sensor_descriptor, input.flicker_reduction_mode);
}

// ---- The totals and the flash

ae_plan resume_plan(const ae_state& ae) {
    // The stored totals and flash status stand wherever decide_targets_and_flash sets nothing
    // else. With 4 smoothing frames the step runs from 0 to 4 and starts again, so every fifth new
    // frame is back at 0, where a measurement is due.
    return {.targets = ae.totals.prev_totals,
            .flash_status = ae.previous.prev_flash_status,
            .smoothing_step = ae.totals.frame_counter % (smoothing_frames(ae) + 1)};
}

// Focusing waits for the exposure to adapt to the assist light, so that may only take so long.
void track_assist_light(ae_state& ae, const ae_request& request, ae_plan& plan) {
    // Counts the runs with the assist light on. `converged` has to be settled here before
    // decide_targets_and_flash reads it: cleared, it lets a measurement through at step 0; set, it
    // makes the exposure hold.
    u32& frames = ae.flash.assist_light_frames;
    if (!request.assist_light) {
        frames = 0;
        return;
    }
    oq_zeq_ae_exposure_result& first = ae.records.exposures[0];
    if (frames == 0) {
        plan.smoothing_step = 0;
        first.converged = 0;
    } else if (frames > smoothing_frames(ae) * ae_tuning_of(ae).assist_light_frame_factor) {
        // With 4 smoothing frames and a factor of 3 the bound is 12. The counter starts at 0, so
        // the 14th run in a row with the light is the first to be forced.
        first.converged = 1;
    }
    ++frames;
}

void plan_manual_exposure(ae_state& ae, const ae_request& request, float gain, ae_plan& plan) {
    // 10000 us at a gain of 2 make a total of 20000. Only the first slot is planned here; further
    // slots keep the totals of resume_plan.
    plan.targets[0] = trunc_to<i32>(to_float(request.input.manual_exposure_time_us) * gain);
    // With base and target equal, smooth_targets has no distance to cover and the manual exposure
    // applies at once.
    ae.totals.smoothing_base[0] = plan.targets[0];

    const oq_zeq_flash_status lit =
        request.still ? oq_zeq_flash_status_main : oq_zeq_flash_status_torch;
    plan.flash_status =
        request.input.flash_mode == oq_zeq_flash_mode_on ? lit : oq_zeq_flash_status_off;
    ae.records.exposures[0].distance_from_convergence = 0;
    ae.records.exposures[0].converged = 1;
}

// Between measurements the sensor gets time to catch up with the plan.
bool is_measurement_due(const ae_state& ae, const ae_request& request, const ae_plan& plan) {
    if (request.frame == nullptr || request.frame->exposure_count == 0) return false;
    // The count in ae.results is still that of the run before, because publish_exposures replaces
    // it later.
    const bool request_changed = request.frame_use_changed || request.ev_changed ||
                                 request.grid_changed || request.region_changed ||
                                 request.input.exposure_count != ae.results.exposure_count;
    // Step 0 measures in any case. On the steps between, the glide goes on towards the targets it
    // has, unless one of the other conditions holds.
    return is_exposures_in_use(*request.frame, ae.records.exposures) || plan.smoothing_step == 0 ||
           request_changed || is_judging_bracket(ae);
}

// The first branch that fits wins. A manual time or a manual gain alone does not take the first
// one: the total is then found as usual, and find_limits binds the value that was given. If no
// branch fits, the resumed plan stands.
void decide_targets_and_flash(ae_state& ae, const ae_request& request, ae_plan& plan) {
    const oq_zeq_ae_input& input = request.input;
    const bool converged = ae.records.exposures[0].converged != 0;

    if (request.manual_time && request.manual_gain) {
        plan_manual_exposure(ae, request, *request.manual_gain, plan);
    } else if (input.flash_mode != oq_zeq_flash_mode_off &&
               is_red_eye_reduction_flash(ae, request)) {
        plan.flash_status = oq_zeq_flash_status_red_eye;
    } else if (request.assist_light && (converged || plan.smoothing_step != 0)) {
        // The exposure is held once it has converged, and also between measurements. At step 0
        // before that, control falls through to the measurement.
        plan.targets[0] = ae.flash.assist_light_hold_total = ae.totals.last_totals[0];
    } else if (ae.previous.assist_light_prev && !request.assist_light) {
        // Back to the exposure from before the assist light.
        plan.smoothing_step = ae.totals.frame_counter = 0;
        plan.flash_status = calculate_flash_status(ae, request, plan.targets[0]);
    } else if (is_measurement_due(ae, request, plan)) {
        measure_exposures(ae, request, plan);
    } else if (request.still) {
        // A still that is not measured takes the last totals, not the prev_totals that a preview
        // goes on with.
        plan.targets = ae.totals.last_totals;
    }
}

// Spreads a change over the frames from one measurement to the next.
void smooth_targets(const ae_state& ae, const ae_request& request, ae_plan& plan) {
    if (!request.stabilise || (ae_tuning_of(ae).smoothing_period & smoothing_off_bit) != 0) return;
    for (u32 slot = 0; slot < request.input.exposure_count; ++slot) {
        // Widened to 64 bits, or a falling target would give a negative difference that the
        // unsigned step count turns into a huge number.
        const i64 base = ae.totals.smoothing_base[slot];
        // For a base of 1000, a target of 2000 and 4 smoothing frames, step 0 gives 1000 + 1000 *
        // 1 / 5 = 1200, and step 4 gives the full 2000.
        const i64 covered =
            (plan.targets[slot] - base) * (plan.smoothing_step + 1) / (smoothing_frames(ae) + 1);
        plan.targets[slot] = saturate_to<i32>(base + covered);
    }
}

// ---- The limits

// Frames that only prepare a still are kept short by the preview's limits.
oq_zeq_frame_use limits_key(const ae_state& ae, const ae_request& request,
                            oq_zeq_flash_status flash) {
    const bool searching =
        ae.records.exposures[0].converged == 0 && flash == oq_zeq_flash_status_off;
    const bool before_flash =
        flash == oq_zeq_flash_status_red_eye || flash == oq_zeq_flash_status_pre;
    const bool preparing = request.assist_light || (request.still && (searching || before_flash));
    // Without the assist light, a still with the main flash, or one that has converged with the
    // flash off, gets its own limits.
    return preparing ? oq_zeq_frame_use_preview : request.input.frame_use;
}

// Each step works on the limits that the one before left: the tuning's range, the manual time, the
// manual gain, then motion blur. The key depends on the flash status, so the flash must be decided
// first.
ae_exposure_limits find_limits(const ae_state& ae, const ae_request& request, const ae_plan& plan) {
    const oq_zeq_ae_input& input = request.input;
    ae_exposure_limits limits = calculate_exposure_limits(
        *ae.tuning, limits_key(ae, request, plan.flash_status), input.operation_mode);
    set_manual_exposure_limits(ae.module.cmc_sensor_limits, request.sensor, input.manual_limits,
                               input.manual_exposure_time_us, limits);
    set_manual_gain_limits(ae.module.base_iso, input.manual_limits, request.manual_gain, limits);
    if (ae_has_feature(ae, ae_feature_motion_blur_limit))
        update_motion_blur_limits(fsa_motion_level_estimate_diff_contrast(request.frame), limits);
    return limits;
}

// ---- The results

// The record is in the caller's hands between runs, so its count is not taken on trust.
std::span<oq_zeq_ae_exposure_result> planned_exposures(ae_state& ae) {
    return std::span(ae.records.exposures)
        .first(std::min<size_t>(ae.results.exposure_count, oq_zeq_max_exposures));
}

// Undoes the sort by total that ended the previous run. The totals in `ae` are kept by slot, so
// until publishing exposures[0] must mean slot 0 again.
void sort_by_exposure_index(std::span<oq_zeq_ae_exposure_result> exposures) {
    std::ranges::sort(exposures, {}, &oq_zeq_ae_exposure_result::exposure_index);
}

// Equal totals stay in slot order.
void sort_by_total_exposure_time(std::span<oq_zeq_ae_exposure_result> exposures) {
    // std::ranges::sort is not stable, so the slot index serves as the second key.
    std::ranges::sort(exposures, {}, [](const oq_zeq_ae_exposure_result& entry) {
        return std::pair(entry.exposure->total_target_exposure, entry.exposure_index);
    });
}

void publish_exposures(ae_state& ae, const ae_request& request, const ae_plan& plan,
                       const ae_exposure_limits& limits) {
    ae.results.exposure_count = request.input.exposure_count;
    for (u32 slot = 0; slot < request.input.exposure_count; ++slot) {
        // Numbered afresh, since entries added by a higher count were outside the range that was
        // sorted at the start of the run.
        ae.records.exposures[slot].exposure_index = slot;
        split_exposure(ae, request, limits, slot, plan.targets[slot]);
    }
    // Has to follow the loop, because split_exposure writes the totals that are compared. From
    // here on exposures[0] has the smallest total, which add_result_notes counts on.
    sort_by_total_exposure_time(planned_exposures(ae));
}

void publish_weights(ae_state& ae, const oq_zeq_ae_input& input) {
    ae_result_records& records = ae.records;
    records.weights =
        update_weight_grid(ae.weight_history, input.metering_mode, input.priority_mode);
    // The grid refers to the weights by pointer, so they are kept in ae.records and not in a
    // local, and the pointer is taken after they are stored.
    records.weight_grid = {ae_weight_columns, ae_weight_rows, records.weights.data()};
}

void describe_scene(oq_zeq_ae_results& results, const fsa_frame* frame,
                    const ae_exposure_limits& limits) {
    results.lux_level = saturate_to<u32>(fsa_filtered_lux_level_estimate(frame));
    results.scene_hints = 0;
    if (is_scene_ull_compatible(results, limits))
        results.scene_hints |= oq_zeq_scene_hint_low_light;
    if (is_scene_hdr_compatible(frame)) results.scene_hints |= oq_zeq_scene_hint_hdr;
}

void add_result_notes(const ae_state& ae, const oq_zeq_ae_input& input, const ae_plan& plan) {
    const oq_zeq_exposure_parameters& shortest = *ae.records.exposures[0].exposure;
    add_note(ae.mkn, note::ae_total_exposure, shortest.total_target_exposure);
    add_note(ae.mkn, note::ae_exposure_time, shortest.exposure_time_us);
    add_note(ae.mkn, note::ae_analog_gain, shortest.analog_gain);
    add_note(ae.mkn, note::ae_digital_gain, shortest.digital_gain);
    add_note(ae.mkn, note::ae_aperture, shortest.aperture_fn);
    add_note(ae.mkn, note::ae_iso, shortest.iso);
    add_note(ae.mkn, note::ae_scene_hints, wrap_to<i32>(ae.results.scene_hints));
    add_note(ae.mkn, note::ae_flicker_modes,
             std::array{wrap_to<u8>(u32{input.flicker_reduction_mode}),
                        wrap_to<u8>(u32{ae.results.flicker_reduction_mode})});

    // In slot order, unlike the sorted records, and cut below to the slots that were asked for.
    ae_per_slot<u32> targets{};
    std::ranges::transform(plan.targets, targets.begin(), wrap_to<u32, i32>);
    add_note(ae.mkn, note::ae_planned_totals, std::span(targets).first(input.exposure_count));
}

void remember_run(ae_state& ae, const ae_request& request, const ae_plan& plan) {
    const oq_zeq_ae_input& input = request.input;
    // A total that was shifted by the caller's EV setting is not carried over; the last unshifted
    // one stays.
    if (input.ev_shift == 0) ae.persistent.last_total = plan.targets[0];

    ae_previous_run& previous = ae.previous;
    // Several runs on one frame leave the counter, and with it the smoothing step, where it was.
    if (request.new_frame) {
        ++ae.totals.frame_counter;
        previous.last_frame_timestamp = request.frame->timestamp;
    }
    previous.prev_point = copy_of(input.exposure_coordinate);
    previous.prev_window = copy_of(input.exposure_window);
    previous.assist_light_prev = request.assist_light;
    previous.prev_flash_status = plan.flash_status;
    previous.prev_frame_use = input.frame_use;
    previous.prev_ev_shift = input.ev_shift;
}

}  // namespace

oq_status ae_run(const fsa_frame* frame, ae_state& ae, const oq_zeq_ae_input& input) {
    if (input.exposure_count == 0 || input.exposure_count > oq_zeq_max_exposures)
        return oq_status_bad_argument;
    if (ae_tuning_of(ae).enable == 0) return oq_status_ok;

    start_or_end_bracket(ae.cold_start, frame, input.exposure_count);
    const ae_request request = read_request(frame, ae, input);
    sort_by_exposure_index(planned_exposures(ae));
    // Comes before resume_plan, which takes its targets from the state.
    if (frame == nullptr) calculate_cold_start_exposures(ae, input.exposure_count);
    settle_modes(ae, request);

    ae_plan plan = resume_plan(ae);
    track_assist_light(ae, request, plan);
    decide_targets_and_flash(ae, request, plan);
    smooth_targets(ae, request, plan);
    const ae_exposure_limits limits = find_limits(ae, request, plan);
    plan_flash_power(ae, request, plan);

    publish_exposures(ae, request, plan, limits);
    publish_weights(ae, input);
    describe_scene(ae.results, request.frame, limits);
    add_result_notes(ae, input, plan);
    remember_run(ae, request, plan);
    return oq_status_ok;
}

}  // namespace zeq
