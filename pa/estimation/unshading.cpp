#include "pa/estimation/unshading.h"

#include <algorithm>

#include "util/color.h"

namespace zeq {
namespace {

constexpr u8 saturated_from = 127;

// Resamples a table onto the statistics grid, each channel into its plane of `target`.
bool rescale_into(const lse_gains& target, lse_state& lse, const bayer_planes<const u16>& table,
                  const lsc_crop_rect* crop, const bayer_positions& order) {
    const auto on_grid = [&](std::span<u16> plane) {
        return as_grid(plane, lse.grid_width, lse.grid_height);
    };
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
    lse.grid_width = wrap_to<u16>(width);
    lse.grid_height = wrap_to<u16>(height);
    for (size_t table = 0; table < lse.table_count; ++table) {
        if (!rescale_into(lse.candidate_gains[table], lse, lsc_planes(lsc_sections, table),
                          &lse.saved_crop, order)) {
            lse.grid_width = lse.grid_height = 0;
            return false;
        }
    }
    lse.table_update_pending = true;
    return true;
}

bool rescale_isp_lsc_table(lse_state& lse, const oq_zeq_lsc_tables& table_set,
                           const bayer_positions& order) {
    if (!lse.table_update_pending) return true;
    if (table_set.grid_info->table_count == 0) return false;
    const std::span<const u16> gains = lsc_gains(table_set, 0);
    if (std::ranges::find(gains, 0) != gains.end()) return false;

    const bool rescaled =
        rescale_into(lse.applied_gains, lse, lsc_planes(table_set, 0), nullptr, order);
    lse.table_update_pending = !rescaled;
    return rescaled;
}

void compute_raw_values(lse_state& lse, std::span<const oq_zeq_rgbs_cell> cells) {
    const lse_gains& applied = lse.applied_gains;
    const lse_channels& raw = lse.raw_values;
    const auto unshaded = [](u8 average, u16 gain) {
        return to_float(average) * (1 / gain_value(gain));
    };
    lse.saturated_count = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        const bool saturated = cells[i].saturation >= saturated_from;
        const oq_zeq_rgbs_cell cell = saturated ? oq_zeq_rgbs_cell{} : cells[i];
        raw.gr[i] = unshaded(cell.avg_gr, applied.gr[i]);
        raw.r[i] = unshaded(cell.avg_r, applied.r[i]);
        raw.b[i] = unshaded(cell.avg_b, applied.b[i]);
        raw.gb[i] = unshaded(cell.avg_gb, applied.gb[i]);
        if (saturated) ++lse.saturated_count;
    }
}

}  // namespace

bool unshade_statistics(lse_state& lse, const oq_cmc_data& cmc,
                        const oq_zeq_lsc_tables& applied_tables,
                        grid_view<const oq_zeq_rgbs_cell> cells) {
    const std::optional<bayer_positions> order = positions_in(cmc.general->sensor_color_order);
    const bool rescaled =
        order &&
        rescale_candidate_tables(lse, cmc.lsc_sections, *order, cells.width, cells.height) &&
        rescale_isp_lsc_table(lse, applied_tables, *order);
    if (rescaled) compute_raw_values(lse, cells.cells());
    return rescaled;
}

}  // namespace zeq
