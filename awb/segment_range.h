// Narrows down the segments of the white map in which the white point may lie. Every function here
// needs a valid white map.
#pragma once

#include <oq_zeq_awb.h>

#include "util/polygon.h"

namespace zeq {

struct awb_state;

// Both ends belong to it.
struct awb_segment_range {
    i32 lo = 0;
    i32 hi = 0;

    bool operator==(const awb_segment_range&) const = default;
};

// The segments that light of this illuminance can have.
awb_segment_range awb_reduce_cct_lux(const awb_state& state, i32 lux);

// Of those, a window around the initial white point, when there is one.
awb_segment_range awb_reduce_cct(const awb_state& state, i32 lux, polygon_point initial_wp);

// At most a window's worth of what the two share, as near to the default colour temperature as can
// be. Where they hardly overlap, the end of `binding` that is nearer to `wanted`.
awb_segment_range awb_intersect_cct_segment_ranges(const awb_state& state,
                                                   awb_segment_range binding,
                                                   awb_segment_range wanted);

// The range for this frame: never empty, and within the map. Without a `cct_range` it is smoothed
// over the frames.
awb_segment_range awb_allowed_segments(awb_state& state, oq_zeq_cct_range cct_range, i32 lux,
                                       polygon_point initial_wp);

}  // namespace zeq
