// The intake: all that the caller hands over is checked here, and copied.
#include <algorithm>

#include "base/lsc_tables.h"
#include "fsa/bins.h"
#include "fsa/cache.h"
#include "fsa/fsa.h"
#include "util/resample.h"

namespace zeq {
namespace {

bool all_finite(std::span<const float> values) {
    // NaN and both infinities fail; an empty span passes.
    return std::ranges::all_of(values, [](float value) { return std::isfinite(value); });
}

// A channel's factor is not negative, and it is finite, also when its two greens are averaged.
bool are_sound_gains(std::span<const float> gains) {
    // Finiteness has to be tested as well, because NaN < 0 is false and would pass the sign test.
    // A gain of 0 is accepted.
    return all_finite(gains) && std::ranges::none_of(gains, [](float gain) { return gain < 0; });
}

// As one block; `std::ranges::copy` moves constant cells one by one.
template <class Cell>
void copy_cells(grid_view<const Cell> source, Cell* room) {
    // Does not check the room: callers compare the sizes first.
    std::copy_n(source.data, source.size(), room);
}

// Stores the record and points the frame at the copy.
template <class Record>
void keep(const Record& record, Record& copy, const Record*& reference) {
    // A plain assignment also copies any pointers in the record. A record whose arrays belong to
    // the state must get its own pointers back first, as in `take_histogram_copy`.
    copy = record;
    reference = &copy;
}

// Anything beyond the room is dropped from the end: of 12 faces with room for 10, the first 10
// stay.
template <class Record, size_t Room>
std::span<Record> keep_first(const Record* records, size_t count, std::array<Record, Room>& room) {
    const std::span<Record> copies = std::span(room).first(std::min(count, Room));
    std::copy_n(records, copies.size(), copies.begin());
    return copies;
}

// Everything that belongs to one exposure index of the frame.
struct exposure_target {
    u32 index;
    fsa_frame_exposure& entry;
    fsa_exposure_storage& storage;
    fsa_exposure_cache& cache;
};

// Does not check `index`; both callers compare it with `exposures.size()` first.
exposure_target target_of(const fsa_frame& frame, u32 index) {
    return {index, frame.exposures[index], frame.cache->storage.exposures[index],
            frame.cache->exposures[index]};
}

// Calls `take(item, target)` for the items that are present and whose exposure has a place.
template <class Item, class Take>
void for_each_item(const fsa_frame& frame, std::span<const oq_zeq_ae_exposure_result> applied,
                   const Item* const* items, u32 count, Take take) {
    if (items == nullptr) return;
    // Item i belongs to the exposure that `applied[i]` names, not to exposure i: with applied
    // indices 2 and 0, the second grid goes to exposure 0. Items without an applied exposure are
    // ignored.
    for (size_t i = 0; i < std::min<size_t>(count, applied.size()); ++i) {
        const u32 index = applied[i].exposure_index;
        if (items[i] != nullptr && index < frame.exposures.size())
            take(*items[i], target_of(frame, index));
    }
}

bool fits_grid_limit(const fsa_state& fsa, u16 width, u16 height) {
    // Only the cell count is limited, as the storage is one block: limits of 64 x 48 = 3072 cells
    // admit a grid of 96 x 32. The largest product, 65535 x 65535, still fits in 32 bits.
    return u32{width} * height <= u32{fsa.max_grid_width} * fsa.max_grid_height;
}

bool exceeds_exposure_limit(const fsa_state& fsa, const oq_zeq_frame_statistics& statistics) {
    const oq_zeq_ae_results* const applied = statistics.frame_ae_parameters;
    return std::max({statistics.rgbs_grid_count, statistics.af_grid_count,
                     statistics.histogram_count,
                     applied != nullptr ? applied->exposure_count : 0}) > fsa.max_exposures;
}

// Statistics without AE results or without flashes go to the non-flash context.
fsa_slot slot_for(const oq_zeq_ae_results* applied) {
    const bool flash_lit = applied != nullptr && applied->flashes != nullptr &&
                           fsa_is_flash_lit({applied->flashes, 1});
    return flash_lit ? fsa_slot_flash : fsa_slot_nonflash;
}

void take_exposure(fsa_frame& frame, const oq_zeq_ae_exposure_result& applied) {
    if (applied.exposure_index >= frame.exposures.size()) return;
    // If index 2 alone is applied, the count is 3, and entries 0 and 1 stay without items. Taking
    // the maximum keeps a later intake of the same frame from lowering it.
    frame.exposure_count = std::max(frame.exposure_count, applied.exposure_index + 1);

    const exposure_target target = target_of(frame, applied.exposure_index);
    target.entry.distance_from_convergence = applied.distance_from_convergence;
    const oq_zeq_exposure_parameters* const exposure = applied.exposure;
    // Readers rely on finite gains, so a bad one drops the whole record. The sensor exposure is
    // judged apart and is still taken.
    if (exposure != nullptr &&
        all_finite(std::array{exposure->analog_gain, exposure->digital_gain}))
        keep(*exposure, target.storage.exposure, target.entry.exposure);
    if (applied.sensor_exposure != nullptr)
        keep(*applied.sensor_exposure, target.storage.sensor_exposure,
             target.entry.sensor_exposure);
}

// False when the grid is left out.
bool take_rgbs_grid(fsa_frame& frame, const oq_zeq_rgbs_grid& grid, const exposure_target& target) {
    const grid_view<const oq_zeq_rgbs_cell> source{grid.cells, grid.width, grid.height};
    if (grid.cells == nullptr || source.empty() ||
        !fits_grid_limit(*frame.cache->state, grid.width, grid.height)) {
        return false;
    }

    oq_zeq_rgbs_grid& copy = target.storage.rgbs_grid;
    // Only cells and size are taken over. Assigning the whole record would replace the pointer to
    // the state's own cells with the caller's.
    copy_cells(source, copy.cells);
    // An earlier intake of the same frame may have left positions on a grid of another size.
    if (!same_size(copy, grid)) {
        copy.width = grid.width;
        copy.height = grid.height;
        // The stored size outlives the frame, so this compares with the last grid taken at this
        // index. The flag also makes `take_weights` rebuild its grids when the weights themselves
        // are unchanged.
        frame.grid_size_changed = true;
        target.cache.faces = {};
    }
    // An AF grid from an earlier intake of this frame must not stay beside an RGBS grid of another
    // size. One that comes with these statistics is taken afterwards and scaled to fit.
    if (!same_size(target.storage.af_grid, grid)) target.entry.af_grid = nullptr;
    target.entry.rgbs_grid = &copy;
    return true;
}

bool weights_are_current(const fsa_weights& weights, grid_view<const u8> source,
                         const oq_zeq_rgbs_grid& grid) {
    // The ones that the state starts with suit every size.
    const bool same_sizes = weights.weight_grid.empty() || (same_size(weights.weight_grid, grid) &&
                                                            weights.prev_width == source.width &&
                                                            weights.prev_height == source.height);
    // The size test guards the comparison against reading past the kept copy. Weights too large to
    // be kept are never current and are resized at each intake.
    return same_sizes && source.size() <= weights.prev_weight_grid.size() &&
           std::equal(source.data, source.data + source.size(), weights.prev_weight_grid.data());
}

void take_weights(fsa_frame& frame, const oq_zeq_weight_grid& applied,
                  const oq_zeq_rgbs_grid& grid) {
    fsa_weights& weights = frame.cache->state->weights;
    const grid_view<const u8> source{applied.weights, applied.width, applied.height};
    // The weights belong to the state, not to the frame, so those in force simply stay when none
    // arrive.
    if (source.data == nullptr || source.empty()) return;
    if (!frame.grid_size_changed && weights_are_current(weights, source, grid)) return;

    frame.weight_grid_changed = true;
    // The grid has passed the cell limit, and `weight_grid` is a view of `room`, so filling either
    // one fills both.
    weights.weight_grid = as_grid(weights.room, grid.width, grid.height);
    weights.coarse_weight_grid =
        as_grid(weights.coarse_room, reduced_width(grid.width), reduced_height(grid.height));
    if (same_size(source, grid)) {
        copy_cells(source, weights.room.data());
    } else {
        resize_2d_array_uint8(source, weights.weight_grid);
    }
    // Made from the resized weights rather than from the source, so it has to come after them.
    resize_2d_array_uint8(weights.weight_grid, weights.coarse_weight_grid);

    weights.prev_width = source.width;
    weights.prev_height = source.height;
    // Keeps the weights as the caller gave them, before any resizing, because the next intake
    // compares its source with these.
    if (source.size() <= weights.prev_weight_grid.size())
        copy_cells(source, weights.prev_weight_grid.data());
}

void take_af_plane(grid_view<const i32> source, grid_view<i32> copy) {
    // Readers expect both planes, so a missing one becomes zeros instead of leaving values of an
    // earlier frame.
    if (source.data == nullptr) {
        std::ranges::fill(copy.cells(), 0);
    } else if (same_size(source, copy)) {
        copy_cells(source, copy.data);
    } else {
        image_nearest_neighbor_scale_int32(source, copy);
    }
}

void take_af_grid(const fsa_state& fsa, const oq_zeq_af_filter_grid& grid,
                  const exposure_target& target) {
    if (grid.width == 0 || grid.height == 0) return;
    oq_zeq_af_filter_grid& copy = target.storage.af_grid;
    // The size of the RGBS grid wins, so that cells of both grids match by index. This is why RGBS
    // grids are taken before AF grids.
    if (const oq_zeq_rgbs_grid* rgbs = target.entry.rgbs_grid) {
        copy.width = rgbs->width;
        copy.height = rgbs->height;
    } else {
        const bool fits = fits_grid_limit(fsa, grid.width, grid.height);
        // Without an RGBS grid, one that is too large shrinks to the limits: with limits of 64 x
        // 48, a grid of 100 x 60 becomes 64 x 48.
        copy.width = fits ? grid.width : fsa.max_grid_width;
        copy.height = fits ? grid.height : fsa.max_grid_height;
    }

    // The blocks still cover the same pixels.
    copy.block_width = saturate_to<u16>(u32{grid.block_width} * grid.width / copy.width);
    copy.block_height = saturate_to<u16>(u32{grid.block_height} * grid.height / copy.height);
    for (const auto plane :
         {&oq_zeq_af_filter_grid::filter_response_1, &oq_zeq_af_filter_grid::filter_response_2}) {
        take_af_plane({grid.*plane, grid.width, grid.height},
                      {copy.*plane, copy.width, copy.height});
    }
    target.entry.af_grid = &copy;
}

void take_histogram_copy(const oq_zeq_histogram& histogram, const exposure_target& target) {
    const auto is_missing = [&](histogram_array array) { return histogram.*array == nullptr; };
    // The arrays have room for `fsa_bin_count` bins, so a longer histogram is left out whole, as
    // is one that lacks any of the four arrays.
    if (histogram.bin_count > fsa_bin_count || std::ranges::any_of(rgby_arrays, is_missing)) return;

    // Once the frame was analysed, the record holds its weighted histogram.
    if (target.cache.weighted_histogram_done) return;

    oq_zeq_histogram& own = target.storage.weighted_histogram;
    oq_zeq_histogram copy = histogram;
    // Puts the state's own arrays back into the copied record before any bin is written; otherwise
    // the copy would go into the caller's memory.
    for (const histogram_array array : all_histogram_arrays) copy.*array = own.*array;
    for (const histogram_array array : rgby_arrays)
        std::copy_n(histogram.*array, histogram.bin_count, copy.*array);
    keep(copy, own, target.entry.histogram);
}

// The grids and histograms are known only by their place among the applied exposures.
void take_exposures(fsa_frame& frame, const oq_zeq_ae_results& ae,
                    const oq_zeq_frame_statistics& statistics) {
    if (ae.exposures == nullptr) return;
    const std::span<const oq_zeq_ae_exposure_result> applied(ae.exposures, ae.exposure_count);
    // The order of these steps matters: exposures set the count, the accepted RGBS grids give the
    // size for the weights and the AF grid, and both of those come after.
    for (const oq_zeq_ae_exposure_result& exposure : applied) take_exposure(frame, exposure);

    const oq_zeq_rgbs_grid* first_grid = nullptr;
    for_each_item(frame, applied, statistics.rgbs_grids, statistics.rgbs_grid_count,
                  [&](const oq_zeq_rgbs_grid& grid, const exposure_target& target) {
                      // The first grid accepted, which need not be that of exposure 0. If the
                      // first one is left out, the weights take the size of the next.
                      if (take_rgbs_grid(frame, grid, target) && first_grid == nullptr)
                          first_grid = target.entry.rgbs_grid;
                  });
    if (ae.weight_grid != nullptr && first_grid != nullptr)
        take_weights(frame, *ae.weight_grid, *first_grid);
    // Focus, motion, segments and texture look at the first exposure's alone.
    for_each_item(frame, applied, statistics.af_grids, statistics.af_grid_count,
                  [&](const oq_zeq_af_filter_grid& grid, const exposure_target& target) {
                      if (target.index == 0) take_af_grid(*frame.cache->state, grid, target);
                  });
    for_each_item(frame, applied, statistics.histograms, statistics.histogram_count,
                  take_histogram_copy);
}

void take_flashes(fsa_frame& frame, const oq_zeq_ae_results& ae) {
    if (ae.flashes == nullptr || ae.flash_count == 0) return;
    frame.flashes = keep_first(ae.flashes, ae.flash_count, frame.cache->storage.flashes);
}

void take_faces(fsa_frame& frame, const oq_zeq_face_list& list) {
    // The count is signed. Rejecting zero and below keeps -1 from turning into a huge size in the
    // conversion.
    if (list.faces == nullptr || list.face_count <= 0) return;
    const std::span<oq_zeq_face> faces =
        keep_first(list.faces, wrap_to<size_t>(list.face_count), frame.cache->storage.faces);
    for (oq_zeq_face& face : faces) {
        // Changes the copies only. Each edge is limited on one side: a face from 9000 to 9500
        // keeps its left at 9000 while its right becomes 8192, so readers must expect inverted
        // faces.
        face.left = std::max(face.left, 0);
        face.top = std::max(face.top, 0);
        face.right = std::min<i32>(face.right, oq_coordinate_extent);
        face.bottom = std::min<i32>(face.bottom, oq_coordinate_extent);
    }
    frame.faces = faces;
}

void take_lsc_table(fsa_state& fsa, const oq_zeq_lsc_tables& set) {
    if (set.grid_info == nullptr || set.table_heads == nullptr || set.tables == nullptr) return;
    // The size of a single table, as only the first is kept. A set without a table, or with more
    // gains than there is room for, leaves the previous copy in force.
    const u64 gain_count = lsc_gain_count(set.grid_info->width, set.grid_info->height);
    if (set.grid_info->table_count == 0 || gain_count == 0 || gain_count > fsa.lsc_gain_room)
        return;

    // The record itself is not assigned: its pointers lead to the state's own room, and the data
    // is written through them.
    const oq_zeq_lsc_tables& copy = fsa.lsc_tables_copy;
    *copy.grid_info = *set.grid_info;
    // Has to follow the copy of the grid information, which brings the caller's count; with that
    // count, readers would look for tables that were not copied.
    copy.grid_info->table_count = 1;
    *copy.table_heads = *set.table_heads;
    std::ranges::copy(lsc_gains(set, 0), copy.tables);
}

void take_pipeline_parameters(fsa_frame& frame, const oq_zeq_pa_results& applied) {
    if (const oq_zeq_color_gains* gains = applied.color_gains) {
        // Two finite greens can still add up to infinity, for example 3e38 + 3e38, so the average
        // is tested along with the gains.
        const float green = (gains->gr + gains->gb) * 0.5f;
        // All or nothing: one bad gain keeps the last set whole instead of mixing channels of two
        // frames.
        if (are_sound_gains(std::array{gains->gr, gains->r, gains->b, gains->gb, green}))
            frame.wb_gains = {gains->r, green, gains->b};
    }
    if (applied.color_matrix != nullptr) {
        // The caller's array has no length of its own and is taken to hold all nine coefficients.
        // They are tested together before any is replaced.
        const std::span<const float> matrix(applied.color_matrix, frame.color_matrix.size());
        if (all_finite(matrix)) std::ranges::copy(matrix, frame.color_matrix.begin());
    }
    if (applied.lsc_tables != nullptr) take_lsc_table(*frame.cache->state, *applied.lsc_tables);
}

void take_white_balance(fsa_frame& frame, const oq_zeq_awb_results& awb) {
    const std::array ratios{awb.accurate_r_per_g, awb.accurate_b_per_g, awb.final_r_per_g,
                            awb.final_b_per_g};
    // One ratio that is not finite drops the whole record, and `awb_results` stays as it was.
    if (all_finite(ratios)) keep(awb, frame.cache->storage.awb_results, frame.awb_results);
}

void take_statistics(fsa_frame& frame, const oq_zeq_frame_statistics& statistics) {
    // A repeated identifier skips the reset, so statistics of one frame may arrive in several
    // calls, each adding or replacing only what it brings.
    if (statistics.frame_id != frame.frame_id) {
        // Must come before the assignments below, because it also resets the identifier, timestamp
        // and orientation.
        fsa_frame_deinit(frame);
        frame.frame_id = statistics.frame_id;
        frame.timestamp = statistics.frame_timestamp;
        frame.camera_orientation = statistics.camera_orientation;
    }
    if (const oq_zeq_ae_results* ae = statistics.frame_ae_parameters) {
        take_exposures(frame, *ae, statistics);
        take_flashes(frame, *ae);
    }
    if (const oq_zeq_af_results* af = statistics.frame_af_parameters)
        keep(*af, frame.cache->storage.af_results, frame.af_results);
    if (const oq_zeq_face_list* faces = statistics.faces) take_faces(frame, *faces);
    if (const oq_zeq_pa_results* pa = statistics.frame_pa_parameters)
        take_pipeline_parameters(frame, *pa);
    if (const oq_zeq_awb_results* awb = statistics.frame_awb_parameters)
        take_white_balance(frame, *awb);
}

}  // namespace

fsa_frame* fsa_frame_init(fsa_state* fsa, const oq_zeq_frame_statistics& statistics) {
    // Both refusals come before the first write, so a rejected call leaves `current_slot` and the
    // frame as they were.
    if (fsa == nullptr || exceeds_exposure_limit(*fsa, statistics)) return nullptr;
    const fsa_slot slot = slot_for(statistics.frame_ae_parameters);
    fsa_frame& frame = fsa->frames[slot];
    if (frame.exposures.empty()) return nullptr;  // a flash frame of a module without a flash
    fsa->current_slot = slot;

    // Holds every mutex of the frame while records and cached results are replaced, so an analysis
    // already running finishes first and none starts halfway.
    std::ranges::for_each(frame.cache->mutexes, lock_frame_mutex);
    take_statistics(frame, statistics);
    std::ranges::for_each(frame.cache->mutexes, unlock_frame_mutex);
    return &frame;
}

// Assigning a fresh frame resets any field not named here. A new field that must outlast the
// frame, like the exposure span and the cache pointer, has to be carried over explicitly.
void fsa_frame_deinit(fsa_frame& frame) {
    fsa_frame empty;
    empty.exposures = frame.exposures;
    empty.wb_gains = frame.wb_gains;
    empty.color_matrix = frame.color_matrix;
    empty.cache = frame.cache;
    frame = empty;

    // Clears the pointers but not the storage behind them, so the last grid size remains there for
    // the next frame to be compared with.
    std::ranges::fill(frame.exposures, fsa_frame_exposure{});
    // Also clears `weighted_histogram_done`, so the next request counts again and the caller's
    // histogram can be stored.
    std::ranges::fill(frame.cache->exposures, fsa_exposure_cache{});
    frame.cache->results = {};
}

}  // namespace zeq
