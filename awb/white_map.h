// The white map: the module's grey locus with three nested regions around it, cut by equally spaced
// cross-sections in ascending colour temperature. A segment runs from the cross-section of its own
// index to the next. The low side faces the origin. Each group is such a map for one illuminance.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "awb/chromaticity.h"
#include "awb/params.h"

namespace zeq {

inline constexpr size_t max_map_groups = 10;

// A cross-section.
struct awb_cct_segment {
    polygon_point boundary_mid;  // halfway across the middle region, before any correction
    polygon_point middle_hi;
    polygon_point middle_lo;
    polygon_point locus_point;  // the same for the inner region
    polygon_point inner_hi;
    polygon_point inner_lo;
    polygon_point outer_hi;
    polygon_point outer_lo;
    // From the low to the high vertex, so the colder side is on the left. Group 0 only.
    polygon_directed_edge boundary_edge;
    polygon_directed_edge inner_edge;
    polygon_directed_edge outer_edge;
    i32 cct = 0;
};

using awb_vertex = polygon_point awb_cct_segment::*;

// A grey candidate lies strictly between these.
struct awb_candidate_bounds {
    i32 max_r_per_g_q10 = 2048;
    i32 max_b_per_g_q10 = 2048;
    i32 min_r_per_g_q10 = 102;
    i32 min_b_per_g_q10 = 102;
};

struct awb_white_map {
    bool white_map_valid = false;
    std::span<u32> map_ccts;  // of the tuning's items, ascending
    i32 map_group_count = 0;
    std::array<i32, max_map_groups> map_group_lux{};
    std::array<std::span<awb_cct_segment>, max_map_groups> map_group_segments;
    polygon white_map_middle;  // the outlines of group 0
    polygon white_map_inner;
    polygon white_map_outer;
    float locus_reference_distance = 0;  // from 4000 K to 6500 K; 0 without cross-sections
    awb_candidate_bounds bounds;

    // Group 0 serves every search; the others differ only in their vertices.
    [[nodiscard]] std::span<const awb_cct_segment> sections() const {
        return map_group_segments[0];
    }
    [[nodiscard]] const awb_cct_segment& section(i32 index, i32 group = 0) const {
        return map_group_segments[wrap_to<size_t>(group)][wrap_to<size_t>(index)];
    }
    [[nodiscard]] i32 last_segment() const { return saturate_to<i32>(sections().size()) - 2; }
};

// ---- Creation. Without a usable map in the tuning, which may be null, the map stays not valid.

awb_white_map awb_take_white_map(block_carver& block, const trec_tuning* tuning, u32 segment_count);
void awb_build_white_map(awb_white_map& map, const trec_tuning* tuning, float white_map_margin);

// ---- Searches

// Beyond the ends of the map, the segment at that end; 0 when the map is not valid.
i32 awb_cct_to_segment(const awb_white_map& map, i64 cct);

struct awb_segment_position {
    i32 segment = 0;
    float fraction = 0;  // 1 on the segment's first cross-section, 0 on its second
    i32 cct = 0;
};

// Beyond the ends of the map, the cross-section at that end. The map must be valid.
awb_segment_position awb_sensor_rgb_to_cct_segment(const awb_white_map& map, polygon_point point);

// The locus halfway along a segment; none when there is no such segment.
std::optional<polygon_point> awb_cct_segment_to_sensor_rgb(const awb_white_map& map, i32 segment);

// The centre of the segment that holds `cct`. The map must be valid.
polygon_point awb_segment_centre_at(const awb_white_map& map, i64 cct);

}  // namespace zeq
