// What the stages of the lens-shading estimation share. Arrays are per characterised table, or per
// cell of the statistics grid with room for the largest one.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "pa/shading/tables.h"
#include "util/filter.h"

namespace zeq {

// The flat-field confidence runs from 0 to this. With it the frame is judged as a whole, without it
// by its most neutral blocks.
inline constexpr u16 full_ff_confidence = 255;

// Above every colour measure.
inline constexpr float block_not_measured = 1;

struct lse_block {
    std::span<float> values;  // the colour measure under each table
    u16 column = 0;
    u16 row = 0;
    u16 confidence = 1;  // divides its vote
};

inline constexpr size_t lse_block_count = 24;

// One value per cell of the statistics grid for each channel.
template <class Value>
struct lse_planes {
    std::span<Value> gr;
    std::span<Value> r;
    std::span<Value> b;
    std::span<Value> gb;
};

// Gains in 1/4096, as the tables hold them.
using lse_gains = lse_planes<u16>;
using lse_channels = lse_planes<float>;

// 1/4096 to six digits. The exact value would change the last bits of the colour measures.
inline constexpr float gain_unit = 0.000244141f;

inline float gain_value(u16 gain) {
    return to_float(gain) * gain_unit;
}

struct lse_colors {
    std::span<float> r;
    std::span<float> g;
    std::span<float> b;
};

// Light-source types of one family shade alike.
struct related_light_source {
    u16 type;
    u16 family;
};

inline constexpr std::array<related_light_source, 5> related_light_sources{
    {{1, 0}, {12, 0}, {17, 1}, {19, 1}, {20, 0}}};

struct lse_state {
    u16 table_count = 0;
    // The last table of each of the `related_light_sources`.
    std::array<std::optional<u16>, related_light_sources.size()> light_source_slots;

    // The characterised tables on the statistics grid. They are made anew only when its size
    // changes.
    std::span<lse_gains> candidate_gains;
    u16 grid_width = 0;  // 0 x 0 while there are none
    u16 grid_height = 0;
    lsc_crop_rect saved_crop;

    // The applied table on that grid, and the statistics without it.
    lse_gains applied_gains;
    bool table_update_pending = true;
    lse_channels raw_values;  // 0 in a saturated cell
    u32 saturated_count = 0;

    // The colour measures.
    std::span<float> hue_spread;                    // of the whole frame; 0 is not measured
    std::array<lse_block, lse_block_count> blocks;  // row-major
    u8 block_rows = 0;
    u8 block_columns = 0;

    std::span<u16> candidate_weights;  // by colour temperature, shared within a family
    std::span<u16> frame_weights;
    std::span<u16> block_weights;
    std::span<filter_state*> block_weight_filters;
    filter_state* confidence_filter = nullptr;

    // Work areas.
    lse_colors balanced_values;  // the frame as one table would show it
    std::span<u16> scratch;      // one plane of a cropped characterised table

    [[nodiscard]] size_t point_count() const { return size_t{grid_width} * grid_height; }
};

}  // namespace zeq
