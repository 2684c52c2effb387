// Labels the reduced grid: the segment grows down from the top edge, column by column.
#pragma once

#include "fsa/segments.h"

namespace zeq {

// Labels and texture of one size. Those of the other slot may have any size, or none.
struct textured_labels {
    grid_view<segment_label> labels;
    grid_view<const i32> texture;
};

// `own.labels` start as unvisited. A cell with much more texture than `texture_limit` stays outside
// the segment, unless the `other` slot saw it the same way and had it inside.
void flood_fill(grid_view<const u8> luma, const textured_labels& own, const textured_labels& other,
                i32 texture_limit);

}  // namespace zeq
