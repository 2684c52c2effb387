// The measurement that rectangles, luminance bands and faces share.
#pragma once

#include "fsa/bins.h"
#include "fsa/regions.h"

namespace zeq {

// The cells whose byte in `plane`, which has the grid's size, is from `low` to `high`; every cell
// without a plane.
struct cell_selection {
    const u8* plane = nullptr;
    u8 low = 0;
    u8 high = 255;
};

// Sets the totals, percentiles and mean from the bins of `cell_count` cells.
void summarise_region(fsa_region_levels& levels, u32 cell_count, std::span<const float> fractions);

// Measures the selected cells of `rect`. The rectangle lies in the grid, or is inverted.
void measure_region(fsa_region_levels& levels, const fsa_frame& frame,
                    grid_view<const oq_zeq_rgbs_cell> grid, const oq_coordinate_rect& rect,
                    percentile_list list, cell_selection selection);

// The same in `bins`, a work area that the next such measurement reuses: `levels` keeps the region,
// the totals, the percentiles and the mean, but no bins.
inline void measure_region_in(const oq_zeq_histogram& bins, fsa_region_levels& levels,
                              const fsa_frame& frame, grid_view<const oq_zeq_rgbs_cell> grid,
                              const oq_coordinate_rect& rect, percentile_list list,
                              cell_selection selection) {
    levels.histogram = bins;
    measure_region(levels, frame, grid, rect, list, selection);
    for (const histogram_array array : level_arrays) levels.histogram.*array = nullptr;
}

}  // namespace zeq
