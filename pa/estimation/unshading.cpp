/*
 * Removes the applied shading gains from the frame's cell averages, giving the levels the later
 * stages multiply by each candidate table's gains. Both the candidates and the applied table are
 * first resampled onto the statistics grid, and those results are kept between frames until the
 * grid size changes or an update is marked as pending. Saturated cells become 0 and are counted,
 * so that means can leave them out.
 */
#include "pa/estimation/unshading.h"

#include <algorithm>
#include <cstring>

#include "util/color.h"
#include "util/lanes.h"

namespace zeq {
namespace {

constexpr u8 saturated_from = 127;

// Resamples a table onto the statistics grid, each channel into its plane of `target`.
bool rescale_into(const lse_gains& target, lse_state& lse, const bayer_planes<const u16>& table,
                  const lsc_crop_rect* crop, const bayer_positions& order) {
    const auto on_grid = [&](std::span<u16> plane) {
        return as_grid(plane, lse.grid_width, lse.grid_height);
    };
    // The colour order says which plane of the table holds which channel; the targets are always
    // stored by channel name.
    bayer_planes<u16> planes;
    planes[order.gr] = on_grid(target.gr);
    planes[order.r] = on_grid(target.r);
    planes[order.b] = on_grid(target.b);
    planes[order.gb] = on_grid(target.gb);
    return lsc_rescale(table, planes, crop, lse.scratch) == oq_status_ok;
}

bool rescale_candidate_tables(lse_state& lse, const oq_zeq_lsc_tables& lsc_sections,
                              const bayer_positions& order, i32 width, i32 height) {
    if (lse.grid_width == width && lse.grid_height == height) return true;
    // `rescale_into` takes the size of its target planes from the state, so the new size has to be
    // stored first.
    lse.grid_width = wrap_to<u16>(width);
    lse.grid_height = wrap_to<u16>(height);
    for (size_t table = 0; table < lse.table_count; ++table) {
        if (!rescale_into(lse.candidate_gains[table], lse, lsc_planes(lsc_sections, table),
                          &lse.saved_crop, order)) {
            // Some tables may already be on the new grid. A size of 0 x 0 keeps the next call from
            // taking the shortcut above with a half-finished set.
            lse.grid_width = lse.grid_height = 0;
            return false;
        }
    }
    // The applied gains still belong to the old grid, so they must be resampled too.
    lse.table_update_pending = true;
    return true;
}

bool rescale_isp_lsc_table(lse_state& lse, const oq_zeq_lsc_tables& table_set,
                           const bayer_positions& order) {
    if (!lse.table_update_pending) return true;
    if (table_set.grid_info->table_count == 0) return false;
    const std::span<const u16> gains = lsc_gains(table_set, 0);
    // The statistics are divided by these gains, so a table containing a zero is refused.
    if (std::ranges::find(gains, 0) != gains.end()) return false;

    const bool rescaled =
        rescale_into(lse.applied_gains, lse, lsc_planes(table_set, 0), nullptr, order);
    // After a failure the flag stays set and the next call tries again.
    lse.table_update_pending = !rescaled;
    return rescaled;
}

// The levels of a saturated cell count as 0. One plane at a time, four cells at a time; each lane
// takes the scalar steps.
void unshade_plane(std::span<const oq_zeq_rgbs_cell> cells, u8 oq_zeq_rgbs_cell::*average,
                   std::span<const u16> gains, std::span<float> plane) {
    const auto level_of = [&](size_t i) {
        return cells[i].saturation >= saturated_from ? 0 : i32{cells[i].*average};
    };
    size_t i = 0;
    for (; i + lane_count <= cells.size(); i += lane_count) {
        const int_lanes levels{level_of(i), level_of(i + 1), level_of(i + 2), level_of(i + 3)};
        const int_lanes raw_gains{gains[i], gains[i + 1], gains[i + 2], gains[i + 3]};
        // Multiplies by the reciprocal, as the scalar line below does, so that rounding agrees. A
        // gain of 8192 is about 2, which takes a level of 100 to about 50.
        const float_lanes unshaded =
            lanes_to_float(levels) * (1 / (lanes_to_float(raw_gains) * gain_unit));
        std::memcpy(&plane[i], &unshaded, sizeof(unshaded));
    }
    // Handles what is left after the groups of four: with 10 cells, the last two.
    for (; i < cells.size(); ++i) plane[i] = to_float(level_of(i)) * (1 / gain_value(gains[i]));
}

void compute_raw_values(lse_state& lse, std::span<const oq_zeq_rgbs_cell> cells) {
    const lse_gains& applied = lse.applied_gains;
    const lse_channels& raw = lse.raw_values;
    unshade_plane(cells, &oq_zeq_rgbs_cell::avg_gr, applied.gr, raw.gr);
    unshade_plane(cells, &oq_zeq_rgbs_cell::avg_r, applied.r, raw.r);
    unshade_plane(cells, &oq_zeq_rgbs_cell::avg_b, applied.b, raw.b);
    unshade_plane(cells, &oq_zeq_rgbs_cell::avg_gb, applied.gb, raw.gb);
    // Uses the same threshold as `unshade_plane`, so the count matches the cells set to 0 there.
    lse.saturated_count = wrap_to<u32>(std::ranges::count_if(
        cells, [](const oq_zeq_rgbs_cell& cell) { return cell.saturation >= saturated_from; }));
}

}  // namespace

bool unshade_statistics(lse_state& lse, const oq_cmc_data& cmc,
                        const oq_zeq_lsc_tables& applied_tables,
                        grid_view<const oq_zeq_rgbs_cell> cells) {
    const std::optional<bayer_positions> order = positions_in(cmc.general->sensor_color_order);
    // The candidates come first because they set the grid size and may mark the applied table as
    // pending. If any step fails, `raw_values` is not recomputed.
    const bool rescaled =
        order &&
        rescale_candidate_tables(lse, cmc.lsc_sections, *order, cells.width, cells.height) &&
        rescale_isp_lsc_table(lse, applied_tables, *order);
    if (rescaled) compute_raw_values(lse, cells.cells());
    return rescaled;
}

}  // namespace zeq
