// Cropping, blending and resampling of lens-shading tables.
#pragma once

#include <oq_cmc_parser.h>
#include <oq_zeq_pa.h>

#include "base/lsc_tables.h"

namespace zeq {

// In grid points, inside its grid.
struct lsc_crop_rect {
    u16 left = 0;
    u16 top = 0;
    u16 width = 0;
    u16 height = 0;

    [[nodiscard]] bool empty() const { return width == 0 || height == 0; }
};

inline bayer_planes<const u16> lsc_planes(const oq_zeq_lsc_tables& set, size_t table) {
    return planes_of<const u16>(lsc_gains(set, table), set.grid_info->width, set.grid_info->height);
}

// The points that cover the sensor's frame. The whole grid when either pointer is null, or the
// frame or the pixel array is empty.
lsc_crop_rect calculate_lsc_cropping_params(const oq_zeq_sensor_frame_params* sensor_frame,
                                            const oq_cmc_general* general_section, u16 table_width,
                                            u16 table_height);

// Makes `target_set`, which has the room, one table: the weighted sum of the source's, cropped.
void compute_weighted_lsc_table(const oq_zeq_lsc_tables& target_set, std::span<const u16> weights,
                                const oq_zeq_lsc_tables& source_set, const lsc_crop_rect& crop);

// Carries over what the pipeline may have written into a set that it applied: the header up to the
// table count, and the first head. The target keeps its size and gains, which the caller may still
// be using.
void lsc_copy(const oq_zeq_lsc_tables& source_set, const oq_zeq_lsc_tables& target_set);

// Resamples a table, or the part of it in `crop` when that is not null, bilinearly. `scratch` holds
// one cropped plane. `oq_status_bad_argument`, with no target written, for a size below 2.
oq_status lsc_rescale(const bayer_planes<const u16>& source, const bayer_planes<u16>& targets,
                      const lsc_crop_rect* crop = nullptr, std::span<u16> scratch = {});

}  // namespace zeq
