/*
 * Turns a frame's exposure settings and cell levels into measures of light. The lux estimate
 * divides the mean of the raw histogram by the total exposure and the sensitivity, and its first
 * computation for a frame also feeds the lux filter, which lives in the state and outlasts the
 * frame. The filtered estimate and the low-light test both start from that estimate. The luminance
 * grid, total exposure, lux and low-light results are kept in the frame's cache, each kind under
 * its own mutex, so that a repeated request reuses them.
 */
#include "fsa/light.h"

#include <algorithm>
#include <numeric>

#include "fsa/cache.h"
#include "fsa/correction.h"
#include "fsa/correction_avx.h"

namespace zeq {
namespace {

// Lux times total exposure times sensitivity, for a frame whose mean is at full scale.
constexpr double full_scale_exposure = 7758375470.399857;
constexpr u32 default_base_iso = 100;
constexpr u32 lux_window_us = 1'000'000;
constexpr u32 min_lux_samples = 8;
constexpr i32 max_low_light_lux = 100;
constexpr float max_center_ratio = 2;

// The light that passes, relative to the aperture at which the module was characterised.
float aperture_factor(const oq_cmc_data& cmc, float aperture_fn) {
    if (!(aperture_fn > 0) || cmc.apertures == nullptr || cmc.apertures->count == 0) return 1;
    const float reference_x100 = cmc.apertures->f_number_x100[0];
    // The factor 0.0001 undoes the two hundreds in the squared reference: a reference of 200 and
    // an aperture of 4 give 40000 * 0.0001 / 16 = 0.25.
    return reference_x100 * reference_x100 * 0.0001f / (aperture_fn * aperture_fn);
}

i32 total_exposure(const oq_zeq_exposure_parameters& exposure, const oq_cmc_data* cmc) {
    float total =
        to_float(exposure.exposure_time_us) * exposure.analog_gain * exposure.digital_gain;
    if (cmc != nullptr && cmc->optomechanics != nullptr) {
        const u16 nd_transmission = cmc->optomechanics->nd_transmission;
        // A transmission of 0 counts as not given; multiplying by it would make the total 0 and
        // leave the frame without a lux estimate.
        if (exposure.nd_filter_enabled != 0 && nd_transmission != 0)
            total *= from_fixed<8>(nd_transmission);
        total *= aperture_factor(*cmc, exposure.aperture_fn);
    }
    return trunc_to<i32>(total + 0.5f);
}

u32 base_iso(const oq_cmc_data* cmc) {
    const bool known =
        cmc != nullptr && cmc->sensitivity != nullptr && cmc->sensitivity->base_iso != 0;
    return known ? cmc->sensitivity->base_iso : default_base_iso;
}

bool is_lit_by_assist_light(const fsa_frame& frame) {
    return frame.af_results != nullptr && frame.af_results->use_af_assist_light != 0;
}

// Sixteen cells at a time, with the fewer steps of AVX's shuffles where the processor has it.
void fill_luminances(std::span<const oq_zeq_rgbs_cell> cells, u8* levels, bool in_avx) {
    // Of 40 cells, 32 go to the AVX routine and the last 8 to the general one, which takes all of
    // them without AVX.
    const size_t in_sixteens = in_avx ? cells.size() - cells.size() % 16 : 0;
    if (in_sixteens > 0) luminances_avx(cell_bytes(cells), in_sixteens, levels);
    rgbs_luminances(cells.subspan(in_sixteens), levels + in_sixteens);
}

u64 sum_of(std::span<const u8> levels) {
    // The type of the start value is the type of the sum, so a plain 0 would add in int.
    return std::accumulate(levels.begin(), levels.end(), u64{0});
}

}  // namespace

grid_view<const u8> fsa_get_luminance_grid(const fsa_frame* frame, u32 exposure_index) {
    const grid_view<const oq_zeq_rgbs_cell> grid = fsa_rgbs_cells(frame, exposure_index);
    if (grid.empty()) return {};

    fsa_frame_cache& cache = *frame->cache;
    const std::span<u8> room = cache.storage.exposures[exposure_index].luminance_room;
    // The mutex is shared by the exposures, but the flag belongs to one, so each exposure's grid
    // is filled on its own first request.
    once_per_frame(mutex_of(*frame, frame_mutex::luminance_grid),
                   cache.exposures[exposure_index].luminance_grid_done,
                   [&] { fill_luminances(grid.cells(), room.data(), fsa_runs_avx(*cache.state)); });
    return as_grid(room, grid.width, grid.height);
}

i32 fsa_total_exposure_time(const fsa_frame* frame, u32 exposure_index) {
    const oq_zeq_exposure_parameters* const exposure = fsa_exposure(frame, exposure_index).exposure;
    if (exposure == nullptr) return 0;

    fsa_frame_cache& cache = *frame->cache;
    return cached_value(
        *frame, frame_mutex::total_exposure, cache.exposures[exposure_index].total_exposure,
        [&] { return total_exposure(*exposure, characterisation_of(cache.state->tuning)); });
}

i32 fsa_lux_level_estimate(const fsa_frame* frame) {
    // The total exposure takes a mutex of its own, so it is fetched before the lux mutex is
    // involved.
    const i32 total = fsa_total_exposure_time(frame);
    const fsa_histogram_analysis* const analysis = fsa_analyze_frame(frame);
    // Leaving here keeps a zero out of the division below, and keeps frames without an estimate
    // out of the filter.
    if (total <= 0 || analysis == nullptr) return 0;

    return cached_value(*frame, frame_mutex::lux, frame->cache->results.lux, [&] {
        const fsa_state& fsa = *frame->cache->state;
        const double mean = double{analysis->raw_mean} / analysis->raw_bin_count;
        // The product needs 64 bits: a total of 30,000,000 at a base ISO of 100 is already
        // 3,000,000,000.
        const i64 response = i64{total} * base_iso(characterisation_of(fsa.tuning));
        // With a mean of 0.25, a total of 10,000 and a base ISO of 100, this is 0.25 *
        // 7758375470.4 / 1,000,000, which truncates to 1939 lux.
        const i32 lux = trunc_to<i32>(mean * full_scale_exposure / static_cast<double>(response));
        // The assist light is not part of the scene's own light, so such a frame keeps its
        // estimate but stays out of the mean over time. Inside the cached computation, a frame is
        // not put in twice.
        if (!is_lit_by_assist_light(*frame))
            filter_put_value(fsa.lux_filter, lux,
                             {frame->timestamp, lux_window_us, min_lux_samples});
        return lux;
    });
}

i32 fsa_filtered_lux_level_estimate(const fsa_frame* frame) {
    if (frame == nullptr) return 0;
    // Called for its effect on the filter. It uses the lux mutex itself, so it has to finish
    // before that mutex is taken below.
    fsa_lux_level_estimate(frame);
    i32 lux = 0;
    with_frame_mutex(mutex_of(*frame, frame_mutex::lux),
                     [&] { lux = filter_value_or(frame->cache->state->lux_filter, 0); });
    return lux;
}

bool fsa_is_low_light(const fsa_frame* frame) {
    if (frame == nullptr) return false;
    const i32 lux = fsa_lux_level_estimate(frame);
    return cached_value(*frame, frame_mutex::low_light, frame->cache->results.low_light,
                        [&] { return lux <= max_low_light_lux; });
}

float calculate_center_to_corners_luminance_ratio(const fsa_frame* frame) {
    const grid_view<const u8> luminance = fsa_get_luminance_grid(frame);
    // The middle includes the cell at its upper bound.
    const auto middle_start = [](i32 size) { return size / 4; };
    // For a size of 16 the middle runs from 4 to 12, as the end is 51 / 4 + 1 = 13. The limit
    // matters for sizes below 4: a size of 2 would otherwise end at 3.
    const auto middle_end = [](i32 size) { return std::min((3 * size + 3) / 4 + 1, size); };

    u64 center = 0;
    for (i32 y = middle_start(luminance.height); y < middle_end(luminance.height); ++y) {
        for (i32 x = middle_start(luminance.width); x < middle_end(luminance.width); ++x)
            center += luminance(x, y);
    }
    // The middle is part of the grid, so the difference cannot drop below zero.
    const u64 rest = sum_of(luminance.cells()) - center;
    return rest != 0 ? std::min(to_float(center) / to_float(rest), max_center_ratio) : 0;
}

}  // namespace zeq
