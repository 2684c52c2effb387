#include "fsa/regions.h"

#include <algorithm>

#include "fsa/cache.h"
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
    Record& record = records[used++];
    measure(record);
    return &record;
}

bool is_same_rect(const oq_coordinate_rect& a, const oq_coordinate_rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

void summarise_region(fsa_region_levels& levels, u32 cell_count, std::span<const float> fractions) {
    oq_zeq_histogram& histogram = levels.histogram;
    histogram.y_count = histogram.luma_count = cell_count;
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
    summarise_region(levels, cell_count, fsa_percentile_fractions(fsa_state_of(&frame), list));
}

const fsa_roi_analysis* fsa_analyze_frame_roi(const fsa_frame* frame,
                                              const oq_coordinate_rect& rect) {
    const grid_view<const oq_zeq_rgbs_cell> grid = fsa_rgbs_cells(frame);
    const oq_coordinate_rect clipped{
        std::clamp(rect.left, 0, grid.width), std::clamp(rect.top, 0, grid.height),
        std::clamp(rect.right, 0, grid.width), std::clamp(rect.bottom, 0, grid.height)};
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
    if (grid.empty() || !same_size(grid, fsa_rgbs_cells(frame))) return nullptr;

    const auto matches = [&](const fsa_band_analysis& band) {
        return band.exposure_index == exposure_index && band.lo == lo && band.hi == hi;
    };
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
