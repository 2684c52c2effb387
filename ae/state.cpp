/*
 * Builds the auto-exposure state in one block, fills it from the tuning, the characterisation and
 * bytes stored earlier, and takes it down again. ae_init creates the block, points the results at
 * the records inside it and restores the persistent data, then sets the parameters, the filters
 * and the percentiles. The order matters, since later steps read what earlier ones left. If a step
 * fails, the half-built state goes through ae_deinit and the caller gets null.
 */
#include "ae/state.h"

#include <algorithm>
#include <cstring>

#include "ae/convergence.h"
#include "ae/flash.h"
#include "ae/flicker.h"
#include "ae/levels.h"
#include "base/block.h"
#include "fsa/fsa.h"

namespace zeq {
namespace {

// Names the layout of `ae_persistent_data`.
constexpr u32 zeqd_tag = 0x141030;

// `filter_depth_factor` counts 1/256 s; the target filters have room for 34 frames a second.
constexpr float target_samples_per_unit = 34.0f / 256;
constexpr u32 median_filter_depth = 7;
constexpr u32 backlight_filter_depth = 16;

// The results point into the same ae_state, so it has to stay at one address from here on; a copy
// would still point at the old records.
void link_results(ae_state& ae) {
    ae_result_records& records = ae.records;
    for (u32 slot = 0; slot < oq_zeq_max_exposures; ++slot) {
        oq_zeq_ae_exposure_result& entry = records.exposures[slot];
        entry.exposure_index = slot;
        entry.exposure = &records.parameters[slot];
        entry.sensor_exposure = &records.sensor_exposures[slot];
    }
    records.weight_grid = {ae_weight_columns, ae_weight_rows, records.weights.data()};
    ae.results.exposures = records.exposures.data();
    ae.results.weight_grid = &records.weight_grid;
    ae.results.flashes = records.flashes.data();
}

// Missing data, another tag or a size other than that of the struct leaves the defaults in place,
// so the state then starts with no votes and no last total.
void restore_persistent_data(ae_persistent_data& persistent, const zeqd_data* zeqd) {
    if (zeqd == nullptr || zeqd->ae.tag != zeqd_tag || zeqd->ae.data.size() != sizeof(persistent))
        return;
    std::memcpy(&persistent, zeqd->ae.data.data(), sizeof(persistent));
}

// The codes come from the pairs when there are any, else from the ranges; without either the
// conversions answer with gain 1. No sensor amplifies by less than 1, so codes that all do are
// damaged.
bool stays_below_unit_gain(const oq_cmc_analog_gain& section) {
    constexpr u32 unit_gain_q16 = 65536;
    if (section.pairs != nullptr && section.pair_count != 0) {
        return std::ranges::all_of(std::span(section.pairs, section.pair_count),
                                   [](const auto& pair) { return pair.gain_q16 < unit_gain_q16; });
    }
    // all_of is true for an empty list, so without this line a section with no entries would count
    // as damaged.
    if (section.ranges == nullptr || section.range_count == 0) return false;
    return std::ranges::all_of(
        std::span(section.ranges, section.range_count), [](const auto& range) {
            // Both ends must lie below 1 for a range to count: one from 32768 to 131072, or 0.5 to
            // 2, clears the whole section.
            return std::max(range.gain_min_q16, range.gain_max_q16) < unit_gain_q16;
        });
}

ae_module read_module(const oq_cmc_data* cmc) {
    ae_module module;
    if (cmc == nullptr) return module;
    const oq_cmc_analog_gain* const analog = cmc->analog_gain;
    // A section turned down here leaves the pointer null, exactly as if the characterisation had
    // none.
    if (analog != nullptr && (analog->ranges != nullptr || analog->pairs != nullptr) &&
        !stays_below_unit_gain(*analog)) {
        module.cmc_analog_gain_section = analog;
    }
    module.cmc_digital_gain_section = cmc->digital_gain;
    module.cmc_optics_section = cmc->optomechanics;
    module.cmc_sensor_limits = cmc->sensor_limits;
    module.cmc_flash_section = cmc->flash_emitters;
    // The first aperture counts, in hundredths: 280 becomes f/2.8. Without the optics section the
    // number stays empty even if apertures are listed.
    if (cmc->optomechanics != nullptr && cmc->apertures != nullptr && cmc->apertures->count != 0)
        module.f_number = to_float(cmc->apertures->f_number_x100[0]) * 0.01f;
    if (cmc->sensitivity != nullptr && cmc->sensitivity->base_iso != 0)
        module.base_iso = cmc->sensitivity->base_iso;
    return module;
}

// Expects the persistent data to be restored already, because the default flicker mode is derived
// from it. The module is read before the flashes are counted from it.
bool ae_init_params(ae_state& ae, const tuningconfiguration* configuration) {
    ae.tuning = tuning_of(configuration);
    if (ae.tuning == nullptr || ae.tuning->ae_table_a.empty()) return false;
    const trec_ae_tuning& tuning = ae_tuning_of(ae);

    ae.module = read_module(characterisation_of(configuration));
    ae.flicker.default_mode = default_flicker_mode(tuning, ae.persistent);
    ae.convergence.convergence_threshold.fill(threshold_in_ev(tuning.convergence_threshold));
    ae.records.weights = default_evaluative_weight_map;
    ae.results.flash_count = ae_flash_count(ae.module);
    ae.results.flicker_reduction_mode = oq_zeq_flicker_mode_auto;
    return true;
}

bool create_filters(ae_target_state& target, const trec_ae_tuning& tuning) {
    constexpr filter_type timed = filter_type_timed_trimmed_mean;
    // The fraction is cut off: a factor of 256 gives 34 samples, one of 100 gives 13.28 and so 13.
    const u32 depth = trunc_to<u32>(to_float(tuning.filter_depth_factor) * target_samples_per_unit);
    for (filter_state*& filter : target.target_filters) {
        filter = filter_create(timed, depth, {}, 1);
        // The filters made so far stay in the target state, where ae_deinit finds them.
        if (filter == nullptr) return false;
    }
    target.target_average_filter =
        filter_create(filter_type_moving_average, median_filter_depth, {}, 1);
    target.backlight_filter = filter_create(timed, backlight_filter_depth, {}, 1);
    target.target_average_filter_f = filter_create_f(timed, backlight_filter_depth, {}, 1);
    return target.target_average_filter != nullptr && target.backlight_filter != nullptr &&
           target.target_average_filter_f != nullptr;
}

bool register_percentiles(fsa_state& fsa, const trec_ae_tuning& tuning) {
    const auto register_all = [&](percentile_list list, std::initializer_list<float> fractions) {
        return std::ranges::all_of(fractions, [&](float fraction) {
            return fsa_register_precentile(&fsa, list, fraction) == oq_status_ok;
        });
    };
    // This fraction comes from the tuning, so the percentiles can't be registered before
    // ae_init_params has succeeded.
    const float highlight = highlight_fraction(tuning);
    return register_all(percentile_list::frame,
                        {highlight, ae_p10, ae_p90, ae_p05, ae_p95, ae_p50}) &&
           // Those that the backlight analysis reads.
           register_all(percentile_list::frame, {0.12f, 0.3f, 0.4f, 0.5f, 0.6f}) &&
           register_all(percentile_list::faces, {ae_p85}) &&
           register_all(percentile_list::regions, {highlight, ae_p05, ae_p95});
}

}  // namespace

ae_state* ae_init(const tuningconfiguration* configuration, const zeqd_data* zeqd, fsa_state* fsa,
                  oq_mkn_handle mkn) {
    if (fsa == nullptr) return nullptr;
    auto* ae = block_create<ae_state>([&](ae_state& state, block_carver& block) {
        // The workspace is carved from the state's own block at the largest grid the fsa allows,
        // so it has no release of its own in ae_deinit.
        state.target.backlight =
            take_backlight_workspace(block, fsa->max_grid_width, fsa->max_grid_height);
    });
    if (ae == nullptr) return nullptr;

    link_results(*ae);
    restore_persistent_data(ae->persistent, zeqd);
    ae->mkn = mkn;
    // The order of the && chain matters: ae_tuning_of dereferences the tuning pointer, which may
    // be null until ae_init_params has returned true.
    if (ae_init_params(*ae, configuration) && create_filters(ae->target, ae_tuning_of(*ae)) &&
        register_percentiles(*fsa, ae_tuning_of(*ae))) {
        return ae;
    }
    ae_deinit(ae);
    return nullptr;
}

// Also takes a state that ae_init gave up halfway. The filters go first, since the pointers to
// them lie in the block.
void ae_deinit(ae_state* ae) {
    if (ae == nullptr) return;
    for (filter_state* filter : ae->target.target_filters) filter_destroy(filter);
    filter_destroy(ae->target.target_average_filter);
    filter_destroy(ae->target.backlight_filter);
    filter_destroy(ae->target.target_average_filter_f);
    block_destroy(ae);
}

// The pointer leads into the state, so it must not be used after ae_deinit.
oq_zeq_ae_results* ae_get_results(ae_state& ae) {
    return &ae.results;
}

zeqd_ae_part ae_get_zeqd_data(const ae_state& ae) {
    // The tag and the size given here are the two things restore_persistent_data compares, so a
    // changed layout needs a new tag even if its size stays the same.
    return {.tag = zeqd_tag, .tag_2 = 0, .data = bytes_at(&ae.persistent, sizeof(ae.persistent))};
}

}  // namespace zeq
