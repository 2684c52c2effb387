// Finds segments of the white map, by colour temperature and by chromaticity.
#include "awb/white_map.h"

namespace zeq {
namespace {

// Positive on the side of the higher colour temperatures.
float boundary_value(const awb_cct_segment& section, polygon_point point) {
    // Tests against the line through the middle region's cross-section, which extends beyond the
    // region, so points outside it can be placed too.
    const polygon_directed_edge& edge = section.boundary_edge;
    return edge.nx * point.x + edge.ny * point.y + edge.c;
}

}  // namespace

i32 awb_cct_to_segment(const awb_white_map& map, i64 cct) {
    if (!map.white_map_valid) return 0;
    // A temperature equal to a cross-section's belongs to the segment below it: with sections at
    // 3000, 3500 and 4000, 3500 gives segment 0 and 3501 gives segment 1.
    i32 segment = 0;
    while (segment < map.last_segment() && cct > map.section(segment + 1).cct) ++segment;
    return segment;
}

awb_segment_position awb_sensor_rgb_to_cct_segment(const awb_white_map& map, polygon_point point) {
    float past_start = boundary_value(map.section(0), point);
    if (past_start < 0) return {0, 1, map.section(0).cct};

    for (i32 segment = 0; segment <= map.last_segment(); ++segment) {
        const awb_cct_segment& start = map.section(segment);
        const awb_cct_segment& end = map.section(segment + 1);
        const float past_end = boundary_value(end, point);
        if (past_end < 0) {
            // The start value is not negative here and the end value is, so the divisor is above
            // zero. Values of 0.03 and -0.01 give 0.25; between 3000 K and 4000 K that is 3750 K.
            const float fraction = -past_end / (past_start - past_end);
            return {segment, fraction,
                    trunc_to<i32>(to_float(end.cct) * (1 - fraction) + 0.5f +
                                  to_float(start.cct) * fraction)};
        }
        // The end of this segment is the start of the next, so each line is evaluated once.
        past_start = past_end;
    }
    return {map.last_segment(), 0, map.sections().back().cct};
}

std::optional<polygon_point> awb_cct_segment_to_sensor_rgb(const awb_white_map& map, i32 segment) {
    if (!map.white_map_valid || segment < 0 || segment > map.last_segment()) return std::nullopt;
    return midpoint(map.section(segment).locus_point, map.section(segment + 1).locus_point);
}

polygon_point awb_segment_centre_at(const awb_white_map& map, i64 cct) {
    // The index is at most that of the last segment, so the section after it exists.
    const i32 segment = awb_cct_to_segment(map, cct);
    return midpoint(map.section(segment).boundary_mid, map.section(segment + 1).boundary_mid);
}

}  // namespace zeq
