/*
 * Measures the corrected levels of the cells in a rectangle or a luminance band, and keeps the
 * results as records in the frame's cache. Both analyses first look for a record with the same key
 * and measure only when there is none. A measurement picks the cells, corrects them in batches,
 * counts them into histograms and then derives percentiles and means from the counts. The number
 * of records is fixed, so a new key gets null once they are used up, while known keys are still
 * found.
 */
#include "fsa/regions.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>

#include "fsa/cache.h"
#include "fsa/correction.h"
#include "fsa/light.h"
#include "fsa/region_levels.h"

namespace zeq {
namespace {

// This frame's record that `matches`; else the next free one, after `measure`; else null.
template <class Record, class Matches, class Measure>
const Record* find_or_measure(std::span<Record> records, size_t& used, Matches matches,
                              Measure measure) {
    for (const Record& record : records.first(used)) {
        if (matches(record)) return &record;
    }
    if (used == records.size()) return nullptr;
    // The record counts as used before it is measured, so `measure` must also write the key fields
    // that `matches` compares, or later requests would not find it.
    Record& record = records[used++];
    measure(record);
    return &record;
}

bool is_same_rect(const oq_coordinate_rect& a, const oq_coordinate_rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool includes(const cell_selection& selection, size_t cell) {
    const u8* const plane = selection.plane;
    // Both bounds are included, and a `low` above `high` selects nothing.
    return plane == nullptr || (selection.low <= plane[cell] && plane[cell] <= selection.high);
}

// Bit i for cell `first` + i, of sixteen; the selection has a plane.
u32 included_of_sixteen(const cell_selection& selection, size_t first) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(selection.plane + first));
    // SSE2 has no unsigned "at least" for bytes, but a byte equals its maximum with `low` exactly
    // when it is at least `low`. A signed comparison would take 200 for -56 and place it below
    // 100.
    const __m128i above_low =
        _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(wrap_to<char>(selection.low))), bytes);
    const __m128i below_high =
        _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(wrap_to<char>(selection.high))), bytes);
    return wrap_to<u32>(_mm_movemask_epi8(_mm_and_si128(above_low, below_high)));
}

// Calls `visit(corrected levels)` for each selected cell of `rect`, in grid order. Only those cells
// are corrected. The rectangle lies in the grid, or is inverted.
template <class Visit>
void for_each_included_corrected(grid_view<const oq_zeq_rgbs_cell> grid,
                                 const oq_coordinate_rect& rect, const fsa_frame& frame,
                                 gained_levels kind, cell_selection selection, Visit visit) {
    constexpr size_t group = 16;
    level_batch batch;
    size_t count = 0;
    const auto correct_and_visit = [&] {
        correct_batch(batch, count, frame, kind);
        for (size_t i = 0; i < count; ++i) visit(batch[i]);
        count = 0;
    };
    // Cells are only collected here; correction waits until a batch is full, so `visit` runs later
    // than the selection but in the same order.
    const auto take = [&](size_t cell) {
        batch.set(count++, raw_levels(grid.data[cell]));
        if (count == level_batch::capacity) correct_and_visit();
    };
    for (i32 y = rect.top; y < rect.bottom; ++y) {
        const size_t row = wrap_to<size_t>(y) * wrap_to<size_t>(grid.width);
        // With left 10 and right 4 the end equals the start of the row's cells, so an inverted
        // rectangle yields none. One with top below bottom skips the row loop altogether.
        const size_t end = row + wrap_to<size_t>(std::max(rect.left, rect.right));
        size_t cell = row + wrap_to<size_t>(rect.left);
        // Whole groups that hold no selected cell, as in a narrow band, cost one test.
        for (; selection.plane != nullptr && cell + group <= end; cell += group) {
            // Clearing the lowest set bit each time visits the cells in ascending order: bits 0110
            // give cell 1, then cell 2. The group test above keeps the sixteen bytes read within
            // the rectangle's row.
            for (u32 bits = included_of_sixteen(selection, cell); bits != 0; bits &= bits - 1)
                take(cell + wrap_to<size_t>(std::countr_zero(bits)));
        }
        // Takes the last cells of the row, fewer than sixteen, or the whole row when there is no
        // plane.
        for (; cell < end; ++cell) {
            if (includes(selection, cell)) take(cell);
        }
    }
    // The last batch is rarely full, and its cells would go uncounted without this call.
    correct_and_visit();
}

}  // namespace

void summarise_region(fsa_region_levels& levels, u32 cell_count, std::span<const float> fractions) {
    oq_zeq_histogram& histogram = levels.histogram;
    histogram.y_count = histogram.luma_count = cell_count;
    // A cell adds one count to `y` and to `luma` but three to `rgb`, one per channel, so the
    // totals that the fractions refer to differ as well.
    histogram.rgb_count = 3 * cell_count;
    levels.y_percentiles = find_percentiles(histogram.y, histogram.y_count, fractions);
    levels.rgb_percentiles = find_percentiles(histogram.rgb, histogram.rgb_count, fractions);
    levels.luma_percentiles = find_percentiles(histogram.luma, histogram.luma_count, fractions);
    levels.mean_luma = mean_bin(histogram.luma);
}

void measure_region(fsa_region_levels& levels, const fsa_frame& frame,
                    grid_view<const oq_zeq_rgbs_cell> grid, const oq_coordinate_rect& rect,
                    percentile_list list, cell_selection selection) {
    oq_zeq_histogram& histogram = levels.histogram;
    // The counting below only adds, and the bins may be a work area that an earlier rectangle has
    // used, so the histogram is initialised first.
    init_histogram_roi(histogram, rect);
    u32 cell_count = 0;
    for_each_included_corrected(grid, rect, frame, gained_levels::whole, selection,
                                [&](rgb_levels cell) {
                                    ++histogram.y[cell.y()];
                                    ++histogram.rgb[cell.r];
                                    ++histogram.rgb[cell.g];
                                    ++histogram.rgb[cell.b];
                                    ++histogram.luma[cell.luma()];
                                    ++cell_count;
                                });
    // The slots of the percentiles follow the order of `list`, so a reader has to look them up
    // with that same list.
    summarise_region(levels, cell_count, fsa_percentile_fractions(fsa_state_of(&frame), list));
}

const fsa_roi_analysis* fsa_analyze_frame_roi(const fsa_frame* frame,
                                              const oq_coordinate_rect& rect) {
    const grid_view<const oq_zeq_rgbs_cell> grid = fsa_rgbs_cells(frame);
    // On a grid 64 wide, left -5 and right 80 become 0 and 64, while 70 and 80 both become 64 and
    // leave no width. Clipping comes before the lookup, so requests that differ only outside the
    // grid share a record.
    const oq_coordinate_rect clipped{
        std::clamp(rect.left, 0, grid.width), std::clamp(rect.top, 0, grid.height),
        std::clamp(rect.right, 0, grid.width), std::clamp(rect.bottom, 0, grid.height)};
    // Only empty rectangles stop here; an inverted one goes on and gets a record with a cell count
    // of 0.
    if (grid.empty() || clipped.left == clipped.right || clipped.top == clipped.bottom)
        return nullptr;

    const auto matches = [&](const fsa_roi_analysis& roi) {
        return is_same_rect(roi.rect, clipped);
    };
    fsa_frame_cache& cache = *frame->cache;
    const auto measure = [&](fsa_roi_analysis& roi) {
        roi.rect = clipped;
        measure_region_in(cache.storage.roi_bins, roi.levels, *frame, grid, clipped,
                          percentile_list::regions, cell_selection{});
    };
    return find_or_measure(cache.storage.roi_records, cache.results.roi_count, matches, measure);
}

const fsa_band_analysis* fsa_analyze_frame_segment(const fsa_frame* frame, u8 lo, u8 hi,
                                                   u32 exposure_index) {
    const grid_view<const oq_zeq_rgbs_cell> grid = fsa_rgbs_cells(frame, exposure_index);
    // The band is chosen by the luminance of exposure 0 but measured in the cells of
    // `exposure_index`. One cell index serves both grids, so their sizes must agree.
    if (grid.empty() || !same_size(grid, fsa_rgbs_cells(frame))) return nullptr;

    const auto matches = [&](const fsa_band_analysis& band) {
        return band.exposure_index == exposure_index && band.lo == lo && band.hi == hi;
    };
    // Runs only for a new band, so a request that finds its record does not ask for the luminance
    // grid.
    const auto measure = [&](fsa_band_analysis& band) {
        band.exposure_index = exposure_index;
        band.lo = lo;
        band.hi = hi;
        // Exposure 0 has the grid's size.
        measure_region(band.levels, *frame, grid, {0, 0, grid.width, grid.height},
                       percentile_list::regions, {fsa_get_luminance_grid(frame).data, lo, hi});
    };
    fsa_frame_cache& cache = *frame->cache;
    return find_or_measure(cache.storage.band_records, cache.results.band_count, matches, measure);
}

}  // namespace zeq
