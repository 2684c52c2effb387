/*
 * Decides on each run whether the shading weights or the table need renewing, and does just that
 * part. A full update computes new target weights by colour temperature, which the estimator may
 * then replace. The schedule moves the current weights to the target, at once or in steps, and a
 * table is built when they differ enough from those of the last one. All stages share
 * `lsc_adaptation`, whose times and weights carry the progress between frames.
 */
#include "pa/shading/adaptation.h"

#include <algorithm>

#include "fsa/state.h"
#include "pa/estimation/lse.h"
#include "pa/shading/cct_weights.h"
#include "pa/shading/tables.h"
#include "util/maker_note.h"

namespace zeq {
namespace {

// The periods count from the first frame, wherever the caller's clock started.
u64 time_of_run(lsc_adaptation_state& adaptation, const fsa_frame* frame) {
    if (frame == nullptr) return 0;
    // A time of 0 marks a clock that has not started. Both times are set together, so neither
    // period seems to have run out on the first frame.
    if (adaptation.weights_time_us == 0)
        adaptation.weights_time_us = adaptation.output_time_us = frame->timestamp;
    return frame->timestamp;
}

// A caller that does not say which table it applied is taken to have applied the last one.
const oq_zeq_lsc_tables& take_over_applied_tables(pa_state& state, const fsa_state* statistics) {
    const oq_zeq_lsc_tables* const applied = fsa_applied_lsc_tables(statistics);
    if (applied == nullptr) return state.lsc_tables;
    // The copy keeps `lsc_tables` equal to the table in force, which is what the next run falls
    // back on when the caller names none.
    lsc_copy(*applied, state.lsc_tables);
    return *applied;
}

void compute_target_weights(pa_state& state, const oq_cmc_data& cmc, const fsa_state* statistics,
                            const fsa_frame* frame, const lsc_crop_rect& crop, u32 cct) {
    // These weights come first because the estimator receives them in the same array that it
    // writes its answer to.
    calculate_lsc_weights_cct(state.new_weights, cmc, cct, frame);
    if (state.shading.shading_mode >= shading_mode_estimated) {
        const oq_zeq_lsc_tables& applied = take_over_applied_tables(state, statistics);
        if (state.lse != nullptr) {
            // When it makes no estimate, the weights by colour temperature stand.
            calculate_lse(*state.lse, {cmc, frame, applied, crop, cct}, state.new_weights);
            save_lse_state(*state.lse, crop);
        }
    }
    lsc_adaptation_state& adaptation = state.lsc_adaptation;
    // The old target must be saved before it is overwritten, since a transition runs from the
    // previous weights to the new target.
    std::ranges::copy(adaptation.target_weights, adaptation.previous_weights.begin());
    std::ranges::copy(state.new_weights, adaptation.target_weights.begin());
}

void build_table(pa_state& state, const oq_cmc_data& cmc, const lsc_crop_rect& crop, u32 cct,
                 u64 timestamp_us) {
    lsc_adaptation_state& adaptation = state.lsc_adaptation;
    // This records what the table is built from. The schedule measures later changes of light and
    // weights against it, so it must change only when a table is built.
    adaptation.output_cct = cct;
    adaptation.output_time_us = timestamp_us;
    std::ranges::copy(adaptation.current_weights, adaptation.output_weights.begin());

    compute_weighted_lsc_table(state.lsc_tables, adaptation.current_weights, cmc.lsc_sections,
                               crop);
    state.results.lsc_tables = &state.lsc_tables;
    state.results.lsc_updated = 1;
    add_note(state.mkn, note::lsc_weights, adaptation.current_weights);
}

}  // namespace

void adapt_lens_shading(pa_state& state, const oq_cmc_data& cmc, const fsa_state* statistics,
                        const fsa_frame* frame, const lsc_request& request) {
    // Cleared before the early returns, so a run that builds nothing does not announce the last
    // table again.
    state.results.lsc_updated = 0;
    lsc_adaptation_state& adaptation = state.lsc_adaptation;
    const u64 timestamp_us = time_of_run(adaptation, frame);
    // Call this once per run: it also stores the request's frame configuration, so a second call
    // would find no change and clear `frame_changed`.
    const lsc_update update = lsc_update_needed(adaptation, state.shading, request, timestamp_us);
    if (update == lsc_update::none) return;

    const oq_zeq_lsc_grid_info& grid = *cmc.lsc_sections.grid_info;
    const lsc_crop_rect crop =
        calculate_lsc_cropping_params(request.sensor_frame, cmc.general, grid.width, grid.height);
    if (crop.empty()) return;  // the characterised tables have no points

    if (update == lsc_update::full) {
        // The transition's delays count from this time, so a mere rebuild or step must leave it
        // alone.
        adaptation.weights_time_us = timestamp_us;
        compute_target_weights(state, cmc, statistics, frame, crop, request.cct);
    }
    // The weights must advance before they are compared. If one table gains 10 and another loses
    // 10, the change counts as 11 and the old table stays; with 20 each it counts as 21 and a new
    // one is built.
    if (advance_lsc_weights(adaptation, state.shading.transition_period_us, timestamp_us) &&
        lsc_table_outdated(adaptation)) {
        build_table(state, cmc, crop, request.cct, timestamp_us);
    }
}

}  // namespace zeq
