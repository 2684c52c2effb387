/*
 * Turns a frame's statistics into new total exposures, a flash decision and reset optics. With an
 * odd count, slot 0 is measured on the weighted histogram of the whole frame; the banded slots are
 * left to the segmented calculation. For slot 0 a proposal is made first, then declared converged
 * if time has run out or the total repeats, and finally replaced if an exposure already in use is
 * good enough. Counters and past totals in `ae` carry the search from one frame to the next.
 * `is_exposures_in_use` stands apart and compares a frame with a plan.
 */
#include "ae/measurement.h"

#include <algorithm>

#include "ae/cold_start.h"
#include "ae/convergence.h"
#include "ae/flash.h"
#include "ae/hdr.h"
#include "ae/target.h"
#include "fsa/light.h"

namespace zeq {
namespace {

// A missing side counts as different, even when both are missing.
bool has_same_codes(const oq_zeq_sensor_exposure_parameters* a,
                    const oq_zeq_sensor_exposure_parameters* b) {
    return a != nullptr && b != nullptr && a->fine_integration_time == b->fine_integration_time &&
           a->coarse_integration_time == b->coarse_integration_time &&
           a->analog_gain_code == b->analog_gain_code &&
           a->digital_gain_code == b->digital_gain_code;
}

bool has_same_time_and_gains(const oq_zeq_exposure_parameters* a,
                             const oq_zeq_exposure_parameters* b) {
    return a != nullptr && b != nullptr && a->exposure_time_us == b->exposure_time_us &&
           a->analog_gain == b->analog_gain && a->digital_gain == b->digital_gain;
}

// The user is waiting for the still, so the search gets only a few frames.
bool is_still_overdue(ae_state& ae, const ae_request& request) {
    const std::span<const oq_zeq_flash_parameters> flashes = request.frame->flashes;
    if (!request.still || flashes.empty() || flashes[0].status != oq_zeq_flash_status_off)
        return false;
    u32& frames = ae.convergence.still_flash_frames;
    // Measuring the same frame again for the same use does not count. With a limit of 3, the
    // fourth counted frame is the first to be overdue.
    if (request.new_frame || request.frame_use_changed) ++frames;
    return frames > ae_tuning_of(ae).still_converge_frames;
}

// A total that keeps coming back is the best there is, as when the exposure stands at a limit.
bool is_total_stuck(ae_state& ae, i32 total) {
    ae_convergence_state& state = ae.convergence;
    // One differing total clears the marks, so the repeats have to follow each other directly.
    if (total != ae.totals.last_totals[0]) {
        state.same_target_ring = {};
        return false;
    }
    state.same_target_ring[state.same_target_index] = true;
    state.same_target_index = (state.same_target_index + 1) % state.same_target_ring.size();
    return state.same_target_ring[0] && state.same_target_ring[1];
}

// An exposure that is good enough is not changed: the frame's own, or in a preview the one that is
// already on its way to the sensor.
void prefer_settled_total(const ae_state& ae, const ae_request& request,
                          const ae_measurement& measurement, ae_proposal& proposal) {
    // One level short of the target is still tolerated.
    const bool too_dark = std::cmp_less(measurement.level + 1, measurement.target.target);
    const auto judge = [&](u32 level, i32 total) {
        ae_convergence outcome = judge_total(ae, 0, measurement.target, level, total);
        // Within one time step any total counts as converged, which would keep the picture black.
        if (too_dark && wrap_to<u32>(total) <= wrap_to<u32>(ae.time_step))
            outcome.converged = false;
        return ae_proposal{total, outcome};
    };

    const ae_proposal current = judge(measurement.level, measurement.frame_total);
    // Judged before the pending total, which must then beat this one if it was accepted.
    if (current.outcome.converged) proposal = current;

    const i32 pending_total = ae.totals.prev_totals[0];
    const bool preview = request.input.frame_use == oq_zeq_frame_use_preview;
    // Besides restricting the choice to previews, this keeps the frame total from dividing by 0.
    if (!preview || pending_total <= 0 || measurement.frame_total == 0) return;
    // The level is assumed to follow the total in proportion: 50 measured at 10000 predicts 100
    // for a pending 20000. The product needs 64 bits.
    const u64 pending_level = u64{measurement.level} * wrap_to<u32>(pending_total) /
                              wrap_to<u32>(measurement.frame_total);
    const ae_proposal pending = judge(saturate_to<u32>(pending_level), pending_total);
    // On a tie the proposal stays.
    const bool nearer = std::abs(pending.outcome.distance) < std::abs(proposal.outcome.distance);
    if (pending.outcome.converged && nearer) proposal = pending;
}

// The total of slot 0, which serves the frame as a whole.
i32 measure_whole_frame(ae_state& ae, const ae_request& request,
                        const fsa_histogram_analysis& analysis) {
    ae_measurement measurement{.level = average_level(analysis.weighted_mean),
                               .frame_total = fsa_total_exposure_time(request.frame),
                               .target = calculate_target_average(ae, request, analysis)};
    // Must precede the proposal, which is computed from the damped target.
    if (is_judging_bracket(ae))
        damp_cold_start_target(ae, *analysis.weighted_histogram, measurement);

    ae_proposal proposal = propose_total(ae, 0, measurement);
    const bool overdue = is_still_overdue(ae, request);
    // Both checks are evaluated before they are combined, because each also updates its own
    // record. Inside a single `||` an overdue still would skip the ring.
    const bool stuck = is_total_stuck(ae, proposal.total);
    if (overdue || stuck) proposal.outcome.converged = true;

    if (is_judging_bracket(ae))
        select_best_cold_start_exposure(ae, *request.frame, measurement.target, proposal);
    prefer_settled_total(ae, request, measurement, proposal);
    // While the bracket is judged the search must go on, even if the steps above found a total
    // that is good enough.
    if (is_judging_bracket(ae)) proposal.outcome.converged = false;
    record_proposal(ae, 0, proposal);

    if (request.stabilise) {
        return update_and_stabilize_exposure(ae, *request.frame, 0, proposal.total,
                                             request.region_changed);
    }
    // The exposure from before the assist light is kept, to return to afterwards.
    if (!request.assist_light) jump_to_total(ae, 0, proposal.total);
    return proposal.total;
}

void reset_optics(const ae_module& module, oq_zeq_exposure_parameters& exposure) {
    exposure.nd_filter_enabled = 0;
    // The f-number is tested before the optics section is read, so a module without one does not
    // touch that section.
    if (module.f_number && module.cmc_optics_section->aperture_count > 0)
        exposure.aperture_fn = *module.f_number;
}

}  // namespace

bool is_exposures_in_use(const fsa_frame& frame,
                         std::span<const oq_zeq_ae_exposure_result> planned) {
    // Checked first, because `first()` must not ask for more entries than the plan has. A frame
    // with fewer exposures is compared with the start of the plan.
    if (frame.exposure_count > planned.size()) return false;
    return std::ranges::equal(
        frame.exposures.first(frame.exposure_count), planned.first(frame.exposure_count),
        [](const fsa_frame_exposure& taken, const oq_zeq_ae_exposure_result& wanted) {
            return has_same_codes(taken.sensor_exposure, wanted.sensor_exposure) ||
                   has_same_time_and_gains(taken.exposure, wanted.exposure);
        });
}

void measure_exposures(ae_state& ae, const ae_request& request, ae_plan& plan) {
    const fsa_histogram_analysis* const analysis = weighted_analysis_of(request.frame);
    // Leaving here also keeps the optics and the smoothing counters as they were.
    if (analysis == nullptr) return;

    const u32 count = request.input.exposure_count;
    // An even count skips this step, and slot 0 then gets its target from the darker half below.
    if (count % 2 == 1) plan.targets[0] = measure_whole_frame(ae, request, *analysis);
    if (count > 1) calculate_segmented_hdr_exposures(ae, request, *analysis, plan.targets);
    // Has to follow the measurements, since the flash is judged by the new target of slot 0.
    if (!request.assist_light)
        plan.flash_status = calculate_flash_status(ae, request, plan.targets[0]);

    for (u32 slot = 0; slot < count; ++slot)
        reset_optics(ae.module, *ae.records.exposures[slot].exposure);
    // New targets start a new transition, so plan and state count their steps from 0 together.
    plan.smoothing_step = ae.totals.frame_counter = 0;
}

}  // namespace zeq
