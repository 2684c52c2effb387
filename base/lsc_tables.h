// The items of a lens-shading table set, whose stride depends on its grid.
#pragma once

#include <oq_zeq_lsc.h>

#include <array>
#include <span>

#include "base/block.h"
#include "base/grid.h"

namespace zeq {

inline constexpr size_t bayer_channels = 4;
inline constexpr size_t lsc_head_words = sizeof(oq_zeq_lsc_table_head) / sizeof(u16);

// The gains of one table: four planes.
constexpr u64 lsc_gain_count(u16 width, u16 height) {
    return u64{bayer_channels} * width * height;
}

inline size_t lsc_item_words(const oq_zeq_lsc_grid_info& grid) {
    return lsc_head_words + static_cast<size_t>(lsc_gain_count(grid.width, grid.height));
}

inline oq_zeq_lsc_table_head& lsc_head(const oq_zeq_lsc_tables& set, size_t table) {
    u16* const words = reinterpret_cast<u16*>(set.table_heads);
    return *reinterpret_cast<oq_zeq_lsc_table_head*>(words +
                                                     table * lsc_item_words(*set.grid_info));
}

inline std::span<u16> lsc_gains(const oq_zeq_lsc_tables& set, size_t table) {
    const size_t stride = lsc_item_words(*set.grid_info);
    return {set.tables + table * stride, stride - lsc_head_words};
}

template <class Value>
using bayer_planes = std::array<grid_view<Value>, bayer_channels>;

// The start of `values`, which must have the room, seen as four planes back to back.
template <class Value>
bayer_planes<Value> planes_of(std::span<Value> values, i32 width, i32 height) {
    bayer_planes<Value> planes;
    for (grid_view<Value>& plane : planes) {
        plane = as_grid(values, width, height);
        values = values.subspan(plane.size());
    }
    return planes;
}

// A set with a zeroed header and room for `table_count` tables of `gain_count` gains each.
inline oq_zeq_lsc_tables take_lsc_tables(block_carver& block, u16 table_count, u64 gain_count) {
    oq_zeq_lsc_grid_info* const grid_info = block.take<oq_zeq_lsc_grid_info>(1).data();
    const std::span<u16> items = block.take<u16>(table_count, lsc_head_words + gain_count);
    if (items.empty()) return {grid_info, nullptr, nullptr};
    return {grid_info, reinterpret_cast<oq_zeq_lsc_table_head*>(items.data()),
            items.data() + lsc_head_words};
}

}  // namespace zeq
