// Masks, which are grids of 0 and 1: thresholding, morphology and connected components.
#pragma once

#include <array>

#include "base/grid.h"

namespace zeq {

using mask_view = grid_view<const u8>;

// In all of these, source and target have one size, at least 5 x 5, and do not overlap.

// 1 where the level is above `limit`.
void threshold(grid_view<const u8> levels, u8 limit, grid_view<u8> mask);

// The outermost cells, which lack a whole neighbourhood, become 0: one ring of them, or two.
void dilate_3x3(mask_view source, grid_view<u8> target);
void erode_5x5(mask_view source, grid_view<u8> target);

// Zeroes the outermost `thickness` cells on every side.
void clear_border(grid_view<u8> plane, i32 thickness);

struct component_table {
    static constexpr u8 max_labels = 19;

    u8 count = 0;
    std::array<i32, max_labels + 1> sizes{};  // in cells, by label; 0 is the background's label
};

// Numbers the eight-connected components of the mask's interior from 1, in the order of their first
// cells. Each cell that starts a shape, or a prong of one, uses up a label; all cells after the one
// that takes the last stay background.
component_table label_connected_components(mask_view mask, grid_view<u8> labels);

// Calls `visit(x, y)` for the set cells in row order.
template <class Visit>
void for_each_set_cell(mask_view mask, Visit visit) {
    for (i32 y = 0; y < mask.height; ++y) {
        for (i32 x = 0; x < mask.width; ++x) {
            if (mask(x, y) != 0) visit(x, y);
        }
    }
}

}  // namespace zeq
