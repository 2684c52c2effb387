// The intake call. Its maker notes show what the caller handed over, whether or not it was taken.
#include <array>

#include "base/bytes.h"
#include "frame/handle.h"
#include "fsa/fsa.h"
#include "util/maker_note.h"

using namespace zeq;

namespace {

// Records are stored as the 32-bit build lays them out, with zeros for padding and pointers.
constexpr size_t stored_exposure_size = 28;
constexpr size_t stored_histogram_size = 68;
constexpr size_t stored_pointer_size = 4;

template <class Item>
const Item* first_of(const Item* const* items, u32 count) {
    return items != nullptr && count != 0 ? items[0] : nullptr;
}

void add_grid_notes(oq_mkn_handle mkn, const oq_zeq_rgbs_grid* grid) {
    if (grid == nullptr || grid->cells == nullptr) return;
    const u64 size = u64{sizeof(oq_zeq_rgbs_cell)} * grid->width * grid->height;
    add_note(mkn, note::rgbs_cells, bytes_at(grid->cells, saturate_to<size_t>(size)));
    add_note(mkn, note::rgbs_grid_size, std::array{grid->width, grid->height});
}

void add_exposure_note(oq_mkn_handle mkn, const oq_zeq_ae_results& applied) {
    if (applied.exposures == nullptr || applied.exposure_count == 0) return;
    const oq_zeq_exposure_parameters* const exposure = applied.exposures[0].exposure;
    if (exposure == nullptr) return;

    std::array<u8, stored_exposure_size> bytes{};
    byte_writer writer{bytes};
    write_fields(writer, exposure->exposure_time_us, exposure->analog_gain, exposure->digital_gain,
                 exposure->aperture_fn, exposure->total_target_exposure,
                 u32{exposure->nd_filter_enabled}, exposure->iso);
    add_note(mkn, note::applied_exposure, bytes);
}

void add_weight_notes(oq_mkn_handle mkn, const oq_zeq_weight_grid* grid) {
    if (grid == nullptr || grid->weights == nullptr) return;
    add_note(mkn, note::applied_weights,
             bytes_at(grid->weights, size_t{grid->width} * grid->height));
    add_note(mkn, note::applied_weights_size, std::array{grid->width, grid->height});
}

void add_histogram_notes(oq_mkn_handle mkn, const oq_zeq_histogram* histogram) {
    if (histogram == nullptr) return;
    constexpr size_t bin_arrays = 6;
    std::array<u8, stored_histogram_size> header{};
    byte_writer writer{header};
    write_fields(writer, histogram->roi_left, histogram->roi_top, histogram->roi_width,
                 histogram->roi_height, histogram->bin_count);
    write_zeros(writer, bin_arrays * stored_pointer_size);
    write_fields(writer, histogram->r_count, histogram->g_count, histogram->b_count,
                 histogram->y_count, histogram->rgb_count, histogram->luma_count);
    add_note(mkn, note::histogram_header, header);

    const auto add_bins = [&](note id, const u32* bins) {
        if (bins != nullptr) add_note(mkn, id, std::span(bins, histogram->bin_count));
    };
    add_bins(note::histogram_r, histogram->r);
    add_bins(note::histogram_g, histogram->g);
    add_bins(note::histogram_b, histogram->b);
    add_bins(note::histogram_y, histogram->y);
}

}  // namespace

oq_status oq_zeq_statistics_set(oq_zeq_handle* handle, const oq_zeq_frame_statistics* statistics) {
    if (handle == nullptr || statistics == nullptr) return oq_status_bad_argument;

    handle->frame = fsa_frame_init(handle->fsa, *statistics);

    add_grid_notes(handle->mkn, first_of(statistics->rgbs_grids, statistics->rgbs_grid_count));
    if (const oq_zeq_ae_results* applied = statistics->frame_ae_parameters) {
        add_exposure_note(handle->mkn, *applied);
        add_weight_notes(handle->mkn, applied->weight_grid);
    }
    add_histogram_notes(handle->mkn, first_of(statistics->histograms, statistics->histogram_count));
    return oq_status_ok;
}
