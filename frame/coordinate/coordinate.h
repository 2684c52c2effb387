// The two coordinate systems that the algorithms convert between.
#pragma once

#include <oq_coordinate.h>

#include "base/convert.h"

namespace zeq {

inline constexpr oq_coordinate_system internal_system{0, 0, oq_coordinate_extent,
                                                      oq_coordinate_extent};

// The system whose unit is one cell of a grid.
constexpr oq_coordinate_system grid_system(i32 width, i32 height) {
    return {.top = 0, .left = 0, .bottom = height, .right = width};
}

}  // namespace zeq
