// Creation and destruction of the analysis state.
#include "fsa/state.h"

#include <algorithm>

#include "base/lsc_tables.h"
#include "fsa/bins.h"
#include "fsa/cache.h"
#include "fsa/color_tables.h"
#include "fsa/flicker_state.h"
#include "fsa/fsa.h"

namespace zeq {
namespace {

// Auto exposure's weights come back with every frame, however small the statistics grid is.
constexpr u64 own_weight_count = u64{32} * 24;

// One side is widened before the multiplication. Two u16 sides would multiply as int, and 65535 *
// 65535 = 4294836225 does not fit in 32 signed bits.
u64 max_cells(const fsa_state& fsa) {
    return u64{fsa.max_grid_width} * fsa.max_grid_height;
}

// Takes the larger of the fixed reduced size and the grid's own reduction for each side
// separately, so that either shape fits. It sizes both the coarse weights and the channels of the
// cell filter, which therefore agree.
u32 max_coarse_cells(const fsa_state& fsa) {
    return wrap_to<u32>(std::max(max_reduced_width, fsa.max_grid_width / cells_per_reduced_cell) *
                        std::max(max_reduced_height, fsa.max_grid_height / cells_per_reduced_cell));
}

template <class Record>
std::span<Record> take_region_records(block_carver& block, size_t count) {
    // The histogram of each record comes from the same block as the records, so block_destroy is
    // all that releases them.
    return block.take_each<Record>(count, [&](Record& record) {
        record.levels.histogram = take_histogram(block, level_arrays);
    });
}

// Everything here is sized for the largest grid, not for the grid of a particular frame, so
// `max_grid_width` and `max_grid_height` must be set before.
void take_exposure(fsa_exposure_storage& exposure, const fsa_state& fsa, block_carver& block) {
    const u64 cells = max_cells(fsa);
    exposure.rgbs_grid = {block.take<oq_zeq_rgbs_cell>(cells).data(), fsa.max_grid_width,
                          fsa.max_grid_height};
    exposure.af_grid.filter_response_1 = block.take<i32>(cells).data();
    exposure.af_grid.filter_response_2 = block.take<i32>(cells).data();
    exposure.raw_histogram = take_histogram(block, all_histogram_arrays);
    exposure.cc_histogram = take_histogram(block, all_histogram_arrays);
    exposure.weighted_histogram = take_histogram(block, all_histogram_arrays);
    exposure.luminance_room = block.take<u8>(cells);
    exposure.face_mask_room = block.take<u8>(cells);
    exposure.face_records = block.take<fsa_face_analysis>(size_t{oq_zeq_max_faces});
}

void take_slot(fsa_frame_cache& cache, const fsa_state& fsa, block_carver& block) {
    cache.exposures = block.take<fsa_exposure_cache>(fsa.max_exposures);

    fsa_frame_storage& storage = cache.storage;
    storage.exposures = block.take_each<fsa_exposure_storage>(
        fsa.max_exposures,
        [&](fsa_exposure_storage& exposure) { take_exposure(exposure, fsa, block); });
    storage.roi_records = block.take<fsa_roi_analysis>(max_rois_per_frame);
    storage.roi_bins = take_histogram(block, level_arrays);
    storage.band_records = take_region_records<fsa_band_analysis>(block, max_bands_per_frame);
    storage.skin_room = block.take<u8>(max_cells(fsa));
    storage.face_bins = take_histogram(block, level_arrays);
    storage.fill_stack = block.take<fill_seed>(max_cells(fsa));
    storage.segments.rest_histogram = take_histogram(block, rgby_arrays);
    storage.segments.segment_histogram = take_histogram(block, rgby_arrays);
}

// A characterisation that counts no flash emitters says that the module has no flash. Without one
// it may have any.
bool has_flash(const fsa_state& fsa) {
    const oq_cmc_data* const cmc = characterisation_of(fsa.tuning);
    return cmc == nullptr || cmc->flash_emitters == nullptr || cmc->flash_emitters->count != 0;
}

// The library's own tables are on the characterisation's grid, which may be the larger one.
void take_lsc_copy(fsa_state& fsa, block_carver& block) {
    const oq_cmc_data* const cmc = characterisation_of(fsa.tuning);
    if (cmc == nullptr) return;
    fsa.lsc_gain_room = lsc_gain_count(fsa.max_grid_width, fsa.max_grid_height);
    if (const oq_zeq_lsc_grid_info* grid = cmc->lsc_sections.grid_info)
        fsa.lsc_gain_room = std::max(fsa.lsc_gain_room, lsc_gain_count(grid->width, grid->height));
    // The room is kept in the state as well as passed on, so that the size of the copy is known
    // later.
    fsa.lsc_tables_copy = take_lsc_tables(block, 1, fsa.lsc_gain_room);
}

// Hands out all memory of the state from one block. It reads the grid limits, the exposure count
// and the tuning, so fsa_init sets those first.
void take_storage(fsa_state& fsa, block_carver& block) {
    take_color_tables(fsa, block);
    take_lsc_copy(fsa, block);
    // A grid of 16 by 12 has 192 cells, but the room is still 32 * 24 = 768.
    fsa.weights.prev_weight_grid = block.take<u8>(std::max(max_cells(fsa), own_weight_count));
    fsa.weights.room = block.take<u8>(max_cells(fsa));
    fsa.weights.coarse_room = block.take<u8>(max_coarse_cells(fsa));
    fsa.motion_luminance.prev_luma = block.take<u8>(max_cells(fsa));
    // required_filters reaches through this pointer, so it must be set before filters are created
    // or destroyed.
    fsa.flicker = take_flicker_state(block, fsa.max_grid_height);

    for (fsa_frame& frame : fsa.frames) {
        // The non-flash slot has room in any case, the other only if there may be a flash. A slot
        // without room gets an empty exposure list.
        const bool has_room = &frame == &fsa.frames[fsa_slot_nonflash] || has_flash(fsa);
        frame.exposures = block.take<fsa_frame_exposure>(has_room ? fsa.max_exposures : 0);
        const auto carve_slot = [&](fsa_frame_cache& cache) {
            // Set even for a slot without room: fsa_state_of and the two frame getters go from a
            // frame through its cache to the state.
            cache.state = &fsa;
            if (has_room) take_slot(cache, fsa, block);
        };
        frame.cache = block.take_each<fsa_frame_cache>(1, carve_slot).data();
    }
}

// Holds a reference to the state's pointer, not a copy, so that one list serves both to create the
// filters and to destroy them.
struct filter_recipe {
    filter_state*& filter;
    filter_type type;
    u32 depth;
    u32 channels = 1;
};

// The filters without which the state does not start.
std::array<filter_recipe, 7> required_filters(fsa_state& fsa) {
    return {{
        {fsa.motion_contrast.filter, filter_type_trimmed_mean, 5},
        {fsa.motion_luminance.filter, filter_type_moving_average, 3},
        {fsa.cell_filter, filter_type_moving_average, 3, max_coarse_cells(fsa)},
        {fsa.segments_filter, filter_type_moving_average, 7},
        {fsa.flicker->frequency_filter, filter_type_median, 5},
        {fsa.lux_filter, filter_type_timed_trimmed_mean, 34},
        {fsa.skin_type.summary_filter, filter_type_trimmed_mean, fsa_skin_type::filter_depth},
    }};
}

bool create_filters(fsa_state& fsa) {
    for (const auto& [filter, type, depth, channels] : required_filters(fsa)) {
        // `filter` names the reference in the recipe, so this writes into the state although the
        // recipe itself is const.
        filter = filter_create(type, depth, {}, channels);
        // Stops at the first failure and leaves the filters made so far in the state, where
        // fsa_deinit finds them.
        if (filter == nullptr) return false;
    }
    // These are not checked: a face whose filter is null is graded by its unsmoothed contrast, so
    // the state can start without them.
    for (filter_state_f*& filter : fsa.skin_type.face_filters)
        filter = filter_create_f(filter_type_trimmed_mean, fsa_skin_type::filter_depth, {}, 1);
    return true;
}

void create_mutexes(fsa_frame_cache& cache) {
    for (pthread_mutex_t& mutex : cache.mutexes) {
        if (pthread_mutex_init(&mutex, nullptr) != 0) oq_log(oq_log_error, "Mutex init failed!");
    }
}

}  // namespace

// Builds the state in a fixed order: memory, filters, starting weights, mutexes, colour tables.
// Returns null when the grid is too large, the block cannot be had or a required filter is
// missing. The caller ends a returned state with fsa_deinit.
fsa_state* fsa_init(const tuningconfiguration* tuning, u32 max_grid_width, u32 max_grid_height,
                    u32 max_exposures, oq_mkn_handle mkn) {
    // The limits are stored as u16, and wrapping would shrink them silently: 70000 would become
    // 4464 and every room would be sized by that.
    if (!std::in_range<u16>(max_grid_width) || !std::in_range<u16>(max_grid_height)) return nullptr;
    auto* const fsa = block_create<fsa_state>([&](fsa_state& state, block_carver& block) {
        state.max_grid_width = wrap_to<u16>(max_grid_width);
        state.max_grid_height = wrap_to<u16>(max_grid_height);
        state.max_exposures = max_exposures;
        state.tuning = tuning;
        state.mkn = mkn;
        state.allowed_isa = processor_wide_isa();
        // Comes last in this function, because the sizes of the rooms follow from the fields set
        // above.
        take_storage(state, block);
    });
    if (fsa == nullptr) return nullptr;
    if (!create_filters(*fsa)) {
        fsa_deinit(fsa);
        return nullptr;
    }

    const fsa_weights& weights = fsa->weights;
    // The weights start at 1 in every cell, so the cells count equally until others are written.
    // The spans are copies, but they refer to the state's memory.
    for (const std::span<u8> room : {weights.prev_weight_grid, weights.room, weights.coarse_room})
        std::ranges::fill(room, 1);
    // Every slot has a cache, with or without room, so this needs no null check.
    for (const fsa_frame& frame : fsa->frames) create_mutexes(*frame.cache);
    fill_color_tables(*fsa);
    return fsa;
}

// Also takes a state whose filters were only partly created, as fsa_init hands it over on failure.
void fsa_deinit(fsa_state* fsa) {
    if (fsa == nullptr) return;
    for (const filter_recipe& recipe : required_filters(*fsa)) filter_destroy(recipe.filter);
    for (filter_state_f* filter : fsa->skin_type.face_filters) filter_destroy(filter);
    // Must come last, since the filter pointers read above are stored inside this block.
    block_destroy(fsa);
}

// A frame that is not null must be one of a state's own, because its cache pointer is followed
// unchecked.
const fsa_state* fsa_state_of(const fsa_frame* frame) {
    return frame != nullptr ? frame->cache->state : nullptr;
}

// Works from either slot, and gives the same frame back when it is the flash frame already. The
// slot exists even without a flash, but its exposure list is then empty.
fsa_frame* fsa_get_flash_frame(const fsa_frame* frame) {
    return frame != nullptr ? &frame->cache->state->frames[fsa_slot_flash] : nullptr;
}

fsa_frame* fsa_get_nonflash_frame(const fsa_frame* frame) {
    return frame != nullptr ? &frame->cache->state->frames[fsa_slot_nonflash] : nullptr;
}

// A copy that was given memory but holds no tables has a `table_count` of 0 and also yields null,
// so a caller that gets a pointer has at least one table.
const oq_zeq_lsc_tables* fsa_applied_lsc_tables(const fsa_state* fsa) {
    if (fsa == nullptr || fsa->lsc_tables_copy.grid_info == nullptr) return nullptr;
    return fsa->lsc_tables_copy.grid_info->table_count != 0 ? &fsa->lsc_tables_copy : nullptr;
}

}  // namespace zeq
