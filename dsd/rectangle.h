// Whether a component has the shape of a rectangle.
#pragma once

#include "dsd/mask.h"

namespace zeq {

// True when the component, which is not empty, nearly fills its bounding box, either as it lies or
// once its principal axis is turned level. `outline` holds the cells along its edge.
bool is_rectangular(mask_view component, mask_view outline);

}  // namespace zeq
