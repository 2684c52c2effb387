// From the cells of the grids to the values of the focus windows.
#include "af/learning/learning.h"
#include "af/windows.h"
#include "fsa/light.h"

namespace zeq {
namespace {

struct cell_row {
    std::span<const i32> response_1;
    std::span<const i32> response_2;
    std::span<const u8> luma;
    std::span<const oq_zeq_rgbs_cell> rgbs;
};

// Of equal extremes the earlier stays.
void merge_extremes(cell_extremes& extremes, const cell_extremes& later) {
    if (later.saturation_max > extremes.saturation_max) {
        extremes.saturation_max = later.saturation_max;
        extremes.luma_at_saturation_max = later.luma_at_saturation_max;
    }
    if (later.luma_max > extremes.luma_max) {
        extremes.luma_max = later.luma_max;
        extremes.saturation_at_luma_max = later.saturation_at_luma_max;
        extremes.fv_at_luma_max = later.fv_at_luma_max;
    }
}

void merge_sums(cell_sums& sums, const cell_sums& later) {
    sums.response_1 += later.response_1;
    sums.response_2 += later.response_2;
    sums.luma += later.luma;
    sums.saturation += later.saturation;
    merge_extremes(sums.extremes, later.extremes);
}

cell_sums sum_cells(const cell_row& row, i32 first, i32 end) {
    cell_sums sums;
    for (auto x = wrap_to<size_t>(first); x < wrap_to<size_t>(end); ++x) {
        const i32 response = row.response_1[x];
        const i32 luma = row.luma[x];
        const i32 saturation = row.rgbs[x].saturation;
        merge_sums(sums, {response,
                          row.response_2[x],
                          luma,
                          saturation,
                          {saturation, luma, luma, saturation, response}});
    }
    return sums;
}

// Each block's stretch of the row is summed once, and added to its own window and to those on its
// left that reach over it. Cells beyond the grid's edge are left out.
void add_cell_row(af_state& af, const cell_row& row, i32 first_woi) {
    const woi_layout& layout = af.layout;
    const i32 overlaps = is_video(af) && !layout.narrow_grid ? 3 : 1;
    for (i32 block = 0; block < layout.woi_columns; ++block) {
        const i32 first = layout.woi_first_column + block * layout.woi_cell_width;
        if (first >= layout.grid_width) return;
        const cell_sums sums =
            sum_cells(row, first, std::min(first + layout.woi_cell_width, layout.grid_width));
        const i32 home = first_woi + std::min(block, af.grid.woi_grid_width - 1);
        const i32 reach = std::min({overlaps, block, layout.woi_columns - 1 - block});
        for (i32 left = 0; left <= reach; ++left)
            merge_sums(woi_at(af, std::max(0, home - left)).stats.cells, sums);
    }
}

i32 scaled_focus_value(i64 response, float scale) {
    return std::max(0, trunc_to<i32>(to_float(response) * scale));
}

}  // namespace

bool calculate_af_statistics(af_state& af, const fsa_frame& frame) {
    const auto rgbs = fsa_rgbs_cells(&frame);
    const auto [response_1, response_2] = fsa_af_responses(&frame);
    if (!same_size(rgbs, response_1)) return false;
    const auto luma = fsa_get_luminance_grid(&frame);

    const woi_layout& layout = af.layout;
    for (woi_record& woi : af.wois) woi.stats.cells = {};
    const i32 rows =
        std::min(layout.woi_rows * layout.woi_cell_height, rgbs.height - layout.woi_first_row);
    for (i32 offset = 0; offset < rows; ++offset) {
        const i32 y = layout.woi_first_row + offset;
        add_cell_row(af, {response_1.row(y), response_2.row(y), luma.row(y), rgbs.row(y)},
                     offset / layout.woi_cell_height * af.grid.woi_grid_width);
    }

    const float scale = focus_value_scale(af);
    for (woi_record& woi : af.wois) {
        af_statistics& stats = woi.stats;
        stats.fv_1 = scaled_focus_value(stats.cells.response_1, scale);
        stats.fv_2 = scaled_focus_value(stats.cells.response_2, scale);
        stats.luma_sum = saturate_to<i32>(stats.cells.luma);
        stats.saturation_mean = saturate_to<i32>(stats.cells.saturation / cells_per_woi(layout));
    }
    return true;
}

}  // namespace zeq
