/*
 * Finds which grid points a sensor crop covers, and uses such a rectangle to sum several weighted
 * tables into one, or to cut a part out of a table before it is resampled. Both uses work plane by
 * plane and only read the source gains. Rectangles are in grid points and must lie inside the
 * source grid: `calculate_lsc_cropping_params` keeps its own results there, and the code that
 * reads rows relies on it.
 */
#include "pa/shading/tables.h"

#include <algorithm>
#include <cstring>

#include "pa/shading/weights.h"
#include "util/resample.h"

namespace zeq {
namespace {

struct point_range {
    u16 first;
    u16 count;
};

// One direction of the crop. A range that would leave the grid is moved back into it.
point_range points_covering(u16 first_pixel, u16 pixel_count, u16 array_size, u16 grid_size) {
    const auto in_points = [&](u32 pixels) {
        return to_float(pixels * grid_size) * (1 / to_float(array_size));
    };
    // Rounding up keeps a partly covered point, and the cap at the grid size keeps the subtraction
    // below from going negative. With an array of 4000 pixels and 17 points, a crop of 1000 pixels
    // from pixel 3000 gives 4.25, so 5 points; its start of 12.75 rounds to 13 and is moved back
    // to 12, the last place where 5 points fit.
    const u16 count = std::min(trunc_to<u16>(std::ceil(in_points(pixel_count))), grid_size);
    const u16 first = trunc_to<u16>(std::round(in_points(first_pixel)));
    return {std::min(first, wrap_to<u16>(grid_size - count)), count};
}

std::span<const u16> cropped_row(grid_view<const u16> plane, const lsc_crop_rect& crop, i32 row) {
    return plane.row(crop.top + row).subspan(crop.left, crop.width);
}

// Each product loses its fraction before it is added, so a sum can fall short by almost one per
// table: two weights of 128 on gains of 1001 give 500 + 500 = 1000. The sum stops at 65535 instead
// of wrapping.
void add_weighted_plane(grid_view<u16> target, grid_view<const u16> source, u32 weight,
                        const lsc_crop_rect& crop) {
    for (i32 row = 0; row < target.height; ++row) {
        const std::span<const u16> gains = cropped_row(source, crop, row);
        const std::span<u16> sums = target.row(row);
        for (size_t i = 0; i < sums.size(); ++i)
            sums[i] = saturate_to<u16>(sums[i] + ((weight * gains[i]) >> weight_bits));
    }
}

grid_view<const u16> cut_out(grid_view<const u16> plane, const lsc_crop_rect& crop,
                             std::span<u16> scratch) {
    // A crop of the plane's own size can only start at its first point, so the plane serves as it
    // is and `scratch` stays unused.
    if (same_size(plane, crop)) return plane;
    const grid_view<u16> part = as_grid(scratch, crop.width, crop.height);
    for (i32 row = 0; row < part.height; ++row)
        std::ranges::copy(cropped_row(plane, crop, row), part.row(row).begin());
    return part;
}

}  // namespace

lsc_crop_rect calculate_lsc_cropping_params(const oq_zeq_sensor_frame_params* sensor_frame,
                                            const oq_cmc_general* general_section, u16 table_width,
                                            u16 table_height) {
    const lsc_crop_rect whole_grid{0, 0, table_width, table_height};
    if (sensor_frame == nullptr || general_section == nullptr) return whole_grid;
    // Both sizes are divisors in `points_covering`.
    if (general_section->array_width == 0 || general_section->array_height == 0) return whole_grid;

    const point_range columns = points_covering(sensor_frame->crop_left, sensor_frame->crop_width,
                                                general_section->array_width, table_width);
    const point_range rows = points_covering(sensor_frame->crop_top, sensor_frame->crop_height,
                                             general_section->array_height, table_height);
    const lsc_crop_rect crop{columns.first, rows.first, columns.count, rows.count};
    return crop.empty() ? whole_grid : crop;
}

void compute_weighted_lsc_table(const oq_zeq_lsc_tables& target_set, std::span<const u16> weights,
                                const oq_zeq_lsc_tables& source_set, const lsc_crop_rect& crop) {
    target_set.grid_info->table_count = 1;
    target_set.grid_info->width = crop.width;
    target_set.grid_info->height = crop.height;
    // The loop below only adds, so old gains have to go first. The length is that of a whole
    // source table, which is at least what the cropped one needs.
    std::fill_n(target_set.tables, lsc_gains(source_set, 0).size(), 0);

    const bayer_planes<u16> target = planes_of(lsc_gains(target_set, 0), crop.width, crop.height);
    for (size_t table = 0; table < weights.size(); ++table) {
        if (weights[table] == 0) continue;
        const bayer_planes<const u16> source = lsc_planes(source_set, table);
        for (size_t plane = 0; plane < bayer_channels; ++plane)
            add_weighted_plane(target[plane], source[plane], weights[table], crop);
    }
}

void lsc_copy(const oq_zeq_lsc_tables& source_set, const oq_zeq_lsc_tables& target_set) {
    std::memcpy(target_set.grid_info, source_set.grid_info,
                offsetof(oq_zeq_lsc_grid_info, table_count));
    *target_set.table_heads = *source_set.table_heads;
}

oq_status lsc_rescale(const bayer_planes<const u16>& source, const bayer_planes<u16>& targets,
                      const lsc_crop_rect* crop, std::span<u16> scratch) {
    // One plane's cut is resampled before the next overwrites `scratch`.
    for (size_t plane = 0; plane < bayer_channels; ++plane) {
        const oq_status status = resize_2d_array_uint16(
            crop != nullptr ? cut_out(source[plane], *crop, scratch) : source[plane],
            targets[plane]);
        if (status != oq_status_ok) return status;
    }
    return oq_status_ok;
}

}  // namespace zeq
