// The measurement that rectangles, luminance bands and faces share.
#pragma once

#include "fsa/bins.h"
#include "fsa/correction.h"
#include "fsa/regions.h"

namespace zeq {

// Sets the totals, percentiles and mean from the bins of `cell_count` cells.
void summarise_region(fsa_region_levels& levels, u32 cell_count, std::span<const float> fractions);

// Measures the cells of `rect` for which `includes(index in the grid)` holds. The rectangle lies in
// the grid, or is inverted.
template <class Includes>
void measure_region(fsa_region_levels& levels, const fsa_frame& frame,
                    grid_view<const oq_zeq_rgbs_cell> grid, const oq_coordinate_rect& rect,
                    percentile_list list, Includes includes) {
    oq_zeq_histogram& histogram = levels.histogram;
    init_histogram_roi(histogram, rect);
    u32 cell_count = 0;
    for_each_included_corrected(grid, rect, frame, gained_levels::whole, includes,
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

// The same in `bins`, a work area that the next such measurement reuses: `levels` keeps the region,
// the totals, the percentiles and the mean, but no bins.
template <class Includes>
void measure_region_in(const oq_zeq_histogram& bins, fsa_region_levels& levels,
                       const fsa_frame& frame, grid_view<const oq_zeq_rgbs_cell> grid,
                       const oq_coordinate_rect& rect, percentile_list list, Includes includes) {
    levels.histogram = bins;
    measure_region(levels, frame, grid, rect, list, includes);
    for (const histogram_array array : level_arrays) levels.histogram.*array = nullptr;
}

}  // namespace zeq
