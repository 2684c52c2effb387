// How much a silhouette looks like a head above shoulders, and stands where a subject would. Each
// fitness is 0 to 1. A profile counts the silhouette's cells per row or column, out of `extent`.
#pragma once

#include <oq_zeq_statistics.h>

#include <span>

#include "base/grid.h"

namespace zeq {

// Each record is all zero when its profile shows no head.
struct vertical_fit {
    float fitness = 0;
    i32 top = 0;     // the index at which the head starts
    i32 narrow = 0;  // and the last before the shoulders
    i32 upper_length = 0;
    i32 lower_length = 0;
};

struct horizontal_fit {
    float fitness = 0;
    i32 first = 0;  // the indices of the head
    i32 last = 0;
    i32 upper_width = 0;
    i32 span = 0;  // with the shoulders
};

struct foreground_shape {
    float fitness = 0;
    oq_coordinate_rect head_area{};  // in cells; right and bottom are inclusive
};

// `reversed` when the upright top is at the profile's end.
vertical_fit calculate_vertical_backlight_fitness(std::span<const u16> counts, i32 extent,
                                                  bool reversed);
horizontal_fit calculate_horizontal_backlight_fitness(std::span<const u16> counts, i32 extent);

// Of the non-zero cells. The two work areas have room for the mask's rows and columns.
foreground_shape analyze_foreground_shape(grid_view<const u8> mask, oq_zeq_orientation orientation,
                                          std::span<u16> row_room, std::span<u16> column_room);

// Low near the sides and the top of the upright frame.
float calculate_object_location_backlight_fitness(oq_coordinate_point centroid, i32 width,
                                                  i32 height, oq_zeq_orientation orientation);

constexpr bool is_sideways(oq_zeq_orientation orientation) {
    return orientation == oq_zeq_orientation_rotate_90 ||
           orientation == oq_zeq_orientation_rotate_270;
}

}  // namespace zeq
