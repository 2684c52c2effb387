/*
 * Copies a tree of records through a loan, so that the library sees lent memory at every level
 * handled here. A record is copied first, and then the pointers inside the copy are turned to lent
 * copies of their own, which leaves the source untouched. A lent pointer can come back null, so
 * the helpers test it before they go deeper. Withheld pointers are picked by the loan's count, so
 * the order of the calls matters too.
 */
#include "tests/fuzz/loan.h"

#include "base/lsc_tables.h"

namespace fuzz {
namespace {

// Each of these points a record's arrays at lent copies.

void lend_arrays(loan& lender, oq_zeq_rgbs_grid& grid) {
    grid.cells = lender.lend(grid.cells, size_t{grid.width} * grid.height);
}

void lend_arrays(loan& lender, oq_zeq_af_filter_grid& grid) {
    for (i32** plane : {&grid.filter_response_1, &grid.filter_response_2}) {
        *plane = lender.lend(*plane, size_t{grid.width} * grid.height);
    }
}

void lend_arrays(loan& lender, oq_zeq_histogram& histogram) {
    for (u32** bins : {&histogram.r, &histogram.g, &histogram.b, &histogram.y}) {
        *bins = lender.lend(*bins, histogram.bin_count);
    }
}

void lend_arrays(loan& lender, oq_zeq_face_list& list) {
    // A negative count becomes 0 for the copy, so -1 lends no faces, while the list still reports
    // -1.
    list.faces = lender.lend(list.faces, zeq::saturate_to<size_t>(list.face_count));
}

void lend_arrays(loan& lender, oq_zeq_weight_grid& grid) {
    grid.weights = lender.lend(grid.weights, size_t{grid.width} * grid.height);
}

void lend_arrays(loan& lender, oq_zeq_ae_exposure_result& result) {
    result.exposure = lender.lend(result.exposure);
    result.sensor_exposure = lender.lend(result.sensor_exposure);
}

void lend_arrays(loan& lender, oq_zeq_lsc_tables& set) {
    // Heads and gains alternate in one block that starts at the first head, so the block is lent
    // whole. Separate copies would break the step from one table to the next.
    u16* const items =
        lender.lend(reinterpret_cast<u16*>(set.table_heads),
                    set.grid_info->table_count * zeq::lsc_item_words(*set.grid_info));
    // The grid information is replaced after the block was sized with it, since its lent copy may
    // be null. The gains begin right behind the first head, and stay null if the block does.
    set = {lender.lend(set.grid_info), reinterpret_cast<oq_zeq_lsc_table_head*>(items),
           items != nullptr ? items + zeq::lsc_head_words : nullptr};
}

// Needed before `lend_whole`, whose calls find just the overloads declared ahead of it in this
// unnamed namespace.
void lend_arrays(loan& lender, oq_zeq_ae_results& results);
void lend_arrays(loan& lender, oq_zeq_pa_results& results);

template <class Record>
Record* lend_whole(loan& lender, const Record* records, size_t count = 1) {
    Record* const copies = lender.lend(records, count);
    // Goes through the copies, not the originals. If the copy is null, nothing below it is lent.
    for (size_t i = 0; copies != nullptr && i < count; ++i) lend_arrays(lender, copies[i]);
    return copies;
}

void lend_arrays(loan& lender, oq_zeq_ae_results& results) {
    results.exposures = lend_whole(lender, results.exposures, results.exposure_count);
    results.weight_grid = lend_whole(lender, results.weight_grid);
    results.flashes = lender.lend(results.flashes, results.flash_count);
}

void lend_arrays(loan& lender, oq_zeq_pa_results& results) {
    constexpr size_t matrix_size = 9;
    results.lsc_tables = lend_whole(lender, results.lsc_tables);
    results.color_matrix = lender.lend(results.color_matrix, matrix_size);
    results.black_level = lender.lend(results.black_level, zeq::bayer_channels);
    results.color_gains = lender.lend(results.color_gains);
}

template <class Record>
const Record* const* lend_list(loan& lender, const Record* const* list, u32 count) {
    // Two levels are copied: first the array of pointers, then each record, whose lent address
    // replaces the original in the copied array.
    const Record** const copy = lender.lend(list, count);
    for (u32 i = 0; copy != nullptr && i < count; ++i) copy[i] = lend_whole(lender, copy[i]);
    return copy;
}

}  // namespace

const oq_data_blob* loan::lend(const bytes& data) {
    if (data.empty()) return nullptr;
    // The blob keeps the full size even if the pointer to its bytes comes back null.
    const oq_data_blob blob{lend(data.data(), data.size()), sim::count_of<u32>(data)};
    return lend(&blob);
}

// Taken by value, so the pointers are replaced in a copy and the caller's statistics stay as they
// were.
oq_zeq_frame_statistics loan::lend(oq_zeq_frame_statistics statistics) {
    statistics.frame_af_parameters = lend(statistics.frame_af_parameters);
    statistics.frame_awb_parameters = lend(statistics.frame_awb_parameters);
    statistics.faces = lend_whole(*this, statistics.faces);
    statistics.frame_pa_parameters = lend_whole(*this, statistics.frame_pa_parameters);
    statistics.frame_ae_parameters = lend_whole(*this, statistics.frame_ae_parameters);
    statistics.rgbs_grids = lend_list(*this, statistics.rgbs_grids, statistics.rgbs_grid_count);
    statistics.af_grids = lend_list(*this, statistics.af_grids, statistics.af_grid_count);
    statistics.histograms = lend_list(*this, statistics.histograms, statistics.histogram_count);
    return statistics;
}

}  // namespace fuzz
