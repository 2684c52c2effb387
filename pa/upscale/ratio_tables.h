// The calibration memory's shading ratios on the grid of the lens-shading tables, and what the two
// ways of bringing them there have in common.
#pragma once

#include <oq_cmc_parser.h>
#include <oq_nvm.h>

#include <array>
#include <optional>

#include "base/grid.h"
#include "base/lsc_tables.h"

namespace zeq {

struct computed_upscale_lsc_tables {
    // One per light of the calibration station: four planes in the sensor's colour order.
    std::span<std::span<float>> tables;
};

// Null is accepted.
void deinit_computed_upscale_lsc_tables(computed_upscale_lsc_tables* set);

// The planes in another colour order; empty when either order does not exist.
std::optional<bayer_planes<const u16>> align_color_orders(const bayer_planes<const u16>& source,
                                                          oq_zeq_color_order source_order,
                                                          oq_zeq_color_order target_order);

// Every pointer may be null.
struct upscale_request {
    u16 target_width = 0;
    u16 target_height = 0;
    const oq_nvm_data* calibration = nullptr;
    const oq_cmc_general* general_section = nullptr;
    const oq_cmc_nvm_color_order* color_order_section = nullptr;
};

// All inputs are there, the target has two points or more each way, and the calibration grid
// `min_source_size` or more.
bool can_upscale(const upscale_request& request, i32 min_source_size);

// The distance between target points, in source points, when the outer points of both coincide.
inline float upscale_step(i32 source_size, i32 target_size) {
    return to_float(source_size - 1) / to_float(target_size - 1);
}

// One light's samples, in the sensor's colour order.
struct calibration_samples {
    bayer_planes<const u16> planes;
    float scale;

    [[nodiscard]] float ratio_of(float sample) const { return sample * scale + 1; }
};

// The next three take a request that `can_upscale` accepted.

// Empty when a colour order does not exist.
std::optional<calibration_samples> samples_of(const upscale_request& request, size_t light);

// Zeroed tables; null when memory is short.
computed_upscale_lsc_tables* create_ratio_tables(const upscale_request& request);

// The tables that `upscale(samples, target planes)` fills, light by light; null unless it answers
// `oq_status_ok` for all.
template <class Upscale>
computed_upscale_lsc_tables* upscale_each_light(const upscale_request& request, Upscale upscale) {
    computed_upscale_lsc_tables* const set = create_ratio_tables(request);
    if (set == nullptr) return nullptr;
    for (size_t light = 0; light < set->tables.size(); ++light) {
        const std::optional<calibration_samples> samples = samples_of(request, light);
        const bayer_planes<float> targets =
            planes_of(set->tables[light], request.target_width, request.target_height);
        if (!samples || upscale(*samples, targets) != oq_status_ok) {
            deinit_computed_upscale_lsc_tables(set);
            return nullptr;
        }
    }
    return set;
}

}  // namespace zeq
