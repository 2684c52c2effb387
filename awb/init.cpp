// Creation and destruction of the white balance.
#include <algorithm>

#include "awb/stabilization.h"
#include "awb/state.h"
#include "fsa/percentiles.h"

namespace zeq {
namespace {

// The order of the takes matters: the locus starts need the group count of the white map, and the
// skin gamut needs the count that comes with the tables. Null means that the block could not be
// created.
awb_state* create_state(const tuningconfiguration* configuration, const awb_params& params,
                        u64 max_cells) {
    return block_create<awb_state>([&](awb_state& state, block_carver& block) {
        state.params = params;
        state.tables = awb_take_tables(block, configuration);
        state.white_map = awb_take_white_map(block, tuning_of(configuration), params.segment_count);
        state.locus_starts = awb_take_locus_starts(block, state.white_map.map_group_count != 0);
        state.candidates = awb_take_candidates(block, max_cells, params.histogram_size);
        state.restriction_maps = awb_take_restriction_maps(block, params.segment_count);
        state.skin = awb_take_skin_gamut(block, wrap_to<size_t>(state.tables.skin_gamut_count));
        state.flash = awb_take_flash(block, characterisation_of(configuration));
    });
}

void set_method_weights(awb_method_results& methods, const awb_params& params) {
    methods.grey_world.weight = params.grey_world_weight;
    methods.one_time.weight = params.one_time_weight;
    methods.rgb_max.weight = params.rgb_max_weight;
    methods.spare.weight = params.spare_weight;
    // Only a starting value, which awb_run_initial_wp replaces with a weight of its own.
    methods.distance_weighted.weight = params.dist_weight_initial;
}

void create_filters(awb_state& state) {
    constexpr u32 range_ends = 2;
    state.wp_filter = awb_create_wp_filter(state.params);
    // The filter carries two values per entry, the lower and the upper end of the range.
    state.cct_range_filter = filter_create(filter_type_trimmed_mean,
                                           state.params.cct_range_filter_depth, {}, range_ends);
}

// Equal levels give an infinite slope, but also leave no level on the ramp.
void set_brightness_ramp(awb_restriction_maps& maps, awb_params& params) {
    params.level_high = std::max(params.level_high, params.level_low);
    maps.level_ramp_slope = (1 - params.level_min_weight) / (params.level_high - params.level_low);
    maps.level_ramp_offset = params.level_min_weight - params.level_low * maps.level_ramp_slope;
}

// Needs a valid white map, from which it takes the centre of the segment for the configured
// temperature. Both white points in the results start out the same.
void start_at_initial_cct(awb_state& state) {
    const u32 cct = state.params.initial_cct;
    const polygon_point white = awb_segment_centre_at(state.white_map, cct);
    awb_put_wp(state, white, 0, 0);
    state.results = {white.x, white.y, white.x, white.y, cct, start_up_distance};
}

}  // namespace

// The caller owns the returned state and releases it with awb_deinit; null means that it could not
// be created.
awb_state* awb_init(const tuningconfiguration* configuration, fsa_state* fsa,
                    const awb_params* overrides, u32 max_grid_width, u32 max_grid_height,
                    oq_mkn_handle mkn) {
    // Widened before multiplying, as the product of two 32-bit sizes may not fit in 32 bits.
    awb_state* const state = create_state(configuration, awb_init_params(configuration, overrides),
                                          u64{max_grid_width} * max_grid_height);
    if (state == nullptr) return nullptr;
    awb_params& params = state->params;
    state->mkn = mkn;
    awb_fill_tables(state->tables, configuration);
    awb_add_params_note(mkn, params, state->tables);

    set_method_weights(state->method_results, params);
    create_filters(*state);
    // gw_error_estimate later asks for these two fractions in the same list.
    fsa_register_precentile(fsa, percentile_list::frame, params.low_percentile);
    fsa_register_precentile(fsa, percentile_list::frame, params.high_percentile);
    set_brightness_ramp(state->restriction_maps, params);

    const oq_cmc_data* const cmc = characterisation_of(configuration);
    awb_build_flash(state->flash, cmc);
    // The locus starts are derived from the finished map, and its valid flag is only meaningful
    // for the test below once it has been built.
    awb_build_white_map(state->white_map, tuning_of(configuration), params.white_map_margin);
    awb_build_locus_starts(state->locus_starts, state->white_map);
    if (state->white_map.white_map_valid) start_at_initial_cct(*state);
    state->gains_5500k = awb_compute_RperG_BperG_at_5500K(cmc);
    add_note(mkn, note::awb_white_map_valid, i32{state->white_map.white_map_valid});
    return state;
}

void awb_deinit(awb_state* state) {
    if (state == nullptr) return;
    // The filters are created separately from the block, but their handles lie in it, so they go
    // first.
    filter_destroy(state->wp_filter);
    filter_destroy(state->cct_range_filter);
    block_destroy(state);
}

// The pointer leads into the state and is good only until awb_deinit.
oq_zeq_awb_results* awb_results(awb_state& state) {
    return &state.results;
}

}  // namespace zeq
