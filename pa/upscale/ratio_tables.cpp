/*
 * Prepares what both upscaling methods share: the check of a request, the samples of one light in
 * the sensor's colour order, and the room for the resulting ratios. `can_upscale` has to succeed
 * first, because `samples_of` and `create_ratio_tables` follow the request's pointers directly.
 */
#include "pa/upscale/ratio_tables.h"

#include "util/color.h"

namespace zeq {

void deinit_computed_upscale_lsc_tables(computed_upscale_lsc_tables* set) {
    // The tables were carved from the set's own block, so this releases them too.
    block_destroy(set);
}

std::optional<bayer_planes<const u16>> align_color_orders(const bayer_planes<const u16>& source,
                                                          oq_zeq_color_order source_order,
                                                          oq_zeq_color_order target_order) {
    const std::optional<bayer_positions> from = positions_in(source_order);
    const std::optional<bayer_positions> to = positions_in(target_order);
    if (!from || !to) return std::nullopt;

    // Views are moved, not samples: if red is plane 1 in the source order and plane 0 in the
    // target order, target[0] becomes the view that source[1] is.
    bayer_planes<const u16> target;
    target[to->gr] = source[from->gr];
    target[to->r] = source[from->r];
    target[to->b] = source[from->b];
    target[to->gb] = source[from->gb];
    return target;
}

bool can_upscale(const upscale_request& request, i32 min_source_size) {
    const oq_nvm_data* const calibration = request.calibration;
    if (calibration == nullptr || calibration->lsc == nullptr) return false;
    if (request.general_section == nullptr || request.color_order_section == nullptr) return false;
    return request.target_width >= 2 && request.target_height >= 2 &&
           calibration->lsc_width >= min_source_size && calibration->lsc_height >= min_source_size;
}

std::optional<calibration_samples> samples_of(const upscale_request& request, size_t light) {
    const oq_nvm_data& calibration = *request.calibration;
    const oq_nvm_lsc& record = calibration.lsc[light];
    bayer_planes<const u16> stored;
    for (size_t plane = 0; plane < bayer_channels; ++plane)
        stored[plane] = {record.planes[plane], calibration.lsc_width, calibration.lsc_height};

    const auto aligned = align_color_orders(stored, request.color_order_section->order,
                                            request.general_section->sensor_color_order);
    if (!aligned) return std::nullopt;
    // The exponent counts the fraction bits of a stored sample: 10 gives a factor of 1/1024.
    return calibration_samples{*aligned, std::ldexp(1.0f, -record.scale_exponent)};
}

computed_upscale_lsc_tables* create_ratio_tables(const upscale_request& request) {
    const u64 ratio_count = lsc_gain_count(request.target_width, request.target_height);
    return block_create<computed_upscale_lsc_tables>(
        [&](computed_upscale_lsc_tables& set, block_carver& block) {
            // The list of tables and the ratios of each light come from the same block, so they
            // live exactly as long as the set.
            set.tables = block.take_each<std::span<float>>(
                request.calibration->lsc_count,
                [&](std::span<float>& table) { table = block.take<float>(ratio_count); });
        });
}

}  // namespace zeq
