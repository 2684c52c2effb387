#include "pa/estimation/unshading.h"

#include <algorithm>

#include "util/color.h"

namespace zeq {
namespace {

// 1/4096 to six digits. The exact value would change the last bits of the colour measures.
constexpr float gain_unit = 0.000244141f;

constexpr u8 saturated_from = 127;

// Resamples a table onto the statistics grid and stores `convert(gain)` by channel.
template <class Convert>
bool rescale_into(const lse_channels& target, lse_state& lse, const bayer_planes<const u16>& table,
                  const lsc_crop_rect* crop, const bayer_positions& order, Convert convert) {
    const bayer_planes<u16> planes = planes_of(lse.rescale_planes, lse.grid_width, lse.grid_height);
    if (lsc_rescale(table, planes, crop, lse.scratch) != oq_status_ok) return false;
    std::ranges::transform(planes[order.gr].cells(), target.gr.begin(), convert);
    std::ranges::transform(planes[order.r].cells(), target.r.begin(), convert);
    std::ranges::transform(planes[order.b].cells(), target.b.begin(), convert);
    std::ranges::transform(planes[order.gb].cells(), target.gb.begin(), convert);
    return true;
}

bool rescale_candidate_tables(lse_state& lse, const oq_zeq_lsc_tables& lsc_sections,
                              const bayer_positions& order, i32 width, i32 height) {
    if (lse.grid_width == width && lse.grid_height == height) return true;
    lse.grid_width = wrap_to<u16>(width);
    lse.grid_height = wrap_to<u16>(height);
    for (size_t table = 0; table < lse.table_count; ++table) {
        if (!rescale_into(lse.candidate_gains[table], lse, lsc_planes(lsc_sections, table),
                          &lse.saved_crop, order,
                          [](u16 gain) { return to_float(gain) * gain_unit; })) {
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
        rescale_into(lse.current_gains_inverse, lse, lsc_planes(table_set, 0), nullptr, order,
                     [](u16 gain) { return 1 / (to_float(gain) * gain_unit); });
    lse.table_update_pending = !rescaled;
    return rescaled;
}

void compute_raw_values(lse_state& lse, std::span<const oq_zeq_rgbs_cell> cells) {
    const lse_channels& inverse = lse.current_gains_inverse;
    const lse_channels& raw = lse.raw_values;
    lse.saturated_count = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        const bool saturated = cells[i].saturation >= saturated_from;
        const oq_zeq_rgbs_cell cell = saturated ? oq_zeq_rgbs_cell{} : cells[i];
        raw.gr[i] = to_float(cell.avg_gr) * inverse.gr[i];
        raw.r[i] = to_float(cell.avg_r) * inverse.r[i];
        raw.b[i] = to_float(cell.avg_b) * inverse.b[i];
        raw.gb[i] = to_float(cell.avg_gb) * inverse.gb[i];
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
