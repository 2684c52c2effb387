/*
 * Holds the adaptation state and runs its steps for a frame. Initialisation carves the state and
 * its arrays out of one block and points the results into it. A run then derives gains, colour
 * matrix, brightness ratio, saturation, black level and lens shading from the white-balance
 * results, in that order. A step that lacks its input mostly keeps the previous value or takes a
 * neutral one, so the results stay usable from run to run.
 */
#include "pa/pa.h"

#include "base/lsc_tables.h"
#include "fsa/fsa.h"
#include "pa/color_matrix.h"
#include "pa/estimation/lse.h"
#include "pa/gains.h"
#include "pa/saturation.h"
#include "pa/shading/adaptation.h"
#include "pa/state.h"
#include "util/maker_note.h"

namespace zeq {
namespace {

constexpr float unknown_brightness_ratio = 0.5f;

// The caller must have checked `grid_info`, which is dereferenced here. The shading weight arrays
// all have one entry per characterised table, because the adaptation copies them into each other
// whole.
pa_state* create_state(const oq_cmc_data& cmc) {
    const oq_zeq_lsc_grid_info& grid = *cmc.lsc_sections.grid_info;
    const u16 matrix_count = cmc.color_matrices != nullptr ? cmc.color_matrices->count : 0;
    return block_create<pa_state>([&](pa_state& state, block_carver& block) {
        state.ccm_weights = block.take<float>(matrix_count);
        state.lsc_adaptation.target_weights = block.take<u16>(grid.table_count);
        state.lsc_adaptation.previous_weights = block.take<u16>(grid.table_count);
        state.lsc_adaptation.current_weights = block.take<u16>(grid.table_count);
        state.lsc_adaptation.output_weights = block.take<u16>(grid.table_count);
        state.new_weights = block.take<u16>(grid.table_count);
        state.lsc_tables = take_lsc_tables(block, 1, lsc_gain_count(grid.width, grid.height));
    });
}

// The plain gains are kept apart from the multiplied ones. When a white point gives no gains, the
// last plain ones are multiplied afresh, so multipliers do not pile up over the runs.
void adapt_gains(pa_state& state, const oq_zeq_awb_results& awb, const float* multipliers) {
    state.gains = calculate_wb_gains(awb.final_r_per_g, awb.final_b_per_g).value_or(state.gains);
    state.color_gains = multiplied_gains(state.gains, multipliers);
}

void adapt_color_matrix(pa_state& state, const fsa_state* statistics, const fsa_frame* frame,
                        const oq_zeq_awb_results& awb) {
    // Without statistics an empty table is passed on.
    const fsa_ccm_table table = statistics != nullptr ? statistics->ccm_entries : fsa_ccm_table{};
    // A matrix that is kept has had its dark adaptation.
    if (interpolate_ccm(table, awb.accurate_r_per_g, awb.accurate_b_per_g, state.ccm,
                        state.ccm_weights)) {
        calculate_ccm_dark_adaptation(frame, state.ccm);
    }
    state.results.color_matrix = state.ccm.data();

    add_note(state.mkn, note::color_matrix, state.ccm);
    add_note(state.mkn, note::color_matrix_weights, state.ccm_weights);
    if (statistics != nullptr)
        add_note(state.mkn, note::characterised_color_matrices, statistics->ccm_matrices);
}

float brightness_ratio_of(const fsa_frame* frame) {
    const fsa_histogram_analysis* const analysis = fsa_analyze_frame(frame);
    // The mean bin as a share of the histogram's length: a mean of 64 in 256 bins gives 0.25.
    return analysis != nullptr ? analysis->cc_mean / to_float(analysis->cc_bin_count)
                               : unknown_brightness_ratio;
}

void adapt_saturation(pa_state& state, const tuningconfiguration& tuning, const fsa_frame* frame,
                      const oq_zeq_exposure_parameters* exposure) {
    float& saturation = state.results.saturation_factor;
    // Reset on each run, because the call below may leave the factor untouched and last frame's
    // value would otherwise persist. An illuminance that comes out as 0 skips that call, and with
    // it the rule by analog gain.
    saturation = 1;
    const auto lux = saturate_to<u16>(fsa_filtered_lux_level_estimate(frame));
    if (lux != 0) modify_saturation(lux, tuning, exposure, saturation);
    add_note(state.mkn, note::saturation_factor, saturation);
}

void adapt_black_level(pa_state& state, const oq_cmc_data& cmc,
                       const oq_zeq_exposure_parameters& exposure) {
    constexpr float unity_q16 = 65536;
    // The gain goes in as a fixed-point number with 16 fraction bits, so 2.5 becomes 163840.
    state.black_level = compute_black_level_compensation(
        cmc.black_level, trunc_to<u32>(exposure.analog_gain * unity_q16),
        wrap_to<u32>(exposure.exposure_time_us));
}

}  // namespace

pa_state* parameteradaptor_init(const tuningconfiguration* tuning, u32 max_grid_width,
                                u32 max_grid_height, oq_mkn_handle mkn) {
    const oq_cmc_data* const cmc = characterisation_of(tuning);
    if (cmc == nullptr || cmc->lsc_sections.grid_info == nullptr) return nullptr;
    pa_state* const state = create_state(*cmc);
    if (state == nullptr) return nullptr;

    // These pointers lead into the state itself, so the results must not be used after the state
    // is destroyed.
    state->results.color_gains = &state->color_gains;
    state->results.black_level = state->black_level.data();
    state->results.saturation_factor = 1;
    state->shading = shading_adaptor_init_params(tuning_of(tuning));
    // Below the estimated modes `lse` is not set up. The shading step checks it for null and then
    // relies on the weights by colour temperature.
    if (state->shading.shading_mode >= shading_mode_estimated)
        state->lse = lse_init(cmc->lsc_sections, max_grid_width, max_grid_height);
    state->mkn = mkn;
    return state;
}

void parameteradaptor_deinit(pa_state* state) {
    if (state == nullptr) return;
    // The estimator goes first, since the pointer to it lies in the block that is destroyed next.
    lse_deinit(state->lse);
    block_destroy(state);
}

void parameteradaptor_run(const fsa_state* statistics, pa_state& state,
                          const tuningconfiguration& tuning, const fsa_frame* frame,
                          const oq_zeq_pa_input& input) {
    if (input.awb_results == nullptr) return;
    const oq_zeq_awb_results& awb = *input.awb_results;
    const oq_cmc_data& cmc = *tuning.cmc;

    adapt_gains(state, awb, input.color_gain_multipliers);
    adapt_color_matrix(state, statistics, frame, awb);
    state.results.brightness_ratio = brightness_ratio_of(frame);
    adapt_saturation(state, tuning, frame, input.exposure);
    // Without exposure the black level of the last run stays in the results.
    if (input.exposure != nullptr) adapt_black_level(state, cmc, *input.exposure);
    adapt_lens_shading(state, cmc, statistics, frame,
                       {awb.cct, input.lsc_frame_id, input.sensor_frame_params});
}

oq_zeq_pa_results& parameteradaptor_results(pa_state& state) {
    return state.results;
}

}  // namespace zeq
