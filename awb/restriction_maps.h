// The restriction maps: the white map's three regions over the allowed segments, at the frame's
// illuminance. The candidates that fall into them are the evidence for the white point.
#pragma once

#include "awb/segment_range.h"
#include "awb/white_map.h"
#include "util/line_lanes.h"

namespace zeq {

// The two groups around the frame's illuminance; the weights sum to 1.
struct awb_lux_blend {
    i32 lower_group = 0;
    i32 upper_group = 0;
    float lower_weight = 1;
    float upper_weight = 0;
};

enum awb_region : u8 { awb_region_inner, awb_region_middle, awb_region_outer, awb_region_none };

using awb_region_counts = std::array<i32, awb_region_none + 1>;

// The part of the outer map between two neighbouring cross lines.
struct awb_slice {
    line_lanes low_sides;  // by region, running towards the higher colour temperatures
    line_lanes high_sides;
    awb_region innermost = awb_region_none;  // the maps inside this one do not reach the slice
};

// Rebuilt for every frame. A map runs up its low side and down its high side; the middle and the
// outer one may have a cap beyond either end of the range.
struct awb_restriction_maps {
    polygon inner_map;
    polygon middle_map;
    polygon outer_map;
    std::span<line_lanes> segment_edges;  // the cross lines, each the same in all lanes
    std::span<awb_slice> slices;          // slice i ends at cross line i

    // A cell's weight by its brightness, between `level_low` and `level_high`.
    float level_ramp_slope = 0;
    float level_ramp_offset = 0;
};

// What the candidates within the maps add up to.
struct awb_map_evidence {
    polygon_point weighted_sum;
    float weight = 0;
    awb_region_counts counts{};  // of the cells in each map; none are counted outside them
};

awb_restriction_maps awb_take_restriction_maps(block_carver& block, u64 section_count);

awb_lux_blend awb_blend_for_lux(const awb_white_map& map, i32 lux);

// A vertex of a cross-section at the frame's illuminance.
polygon_point awb_assign_restr_map_vertix(const awb_white_map& map, const awb_lux_blend& blend,
                                          awb_vertex vertex, i32 section);

// The same between two cross-sections, or with a share above 1, beyond the first.
polygon_point awb_assign_restr_map_vertix_extend(const awb_white_map& map,
                                                 const awb_lux_blend& blend, awb_vertex vertex,
                                                 i32 section, i32 other_section, float share);

// Builds the three maps and cuts them into slices. Returns the number of cross lines.
size_t awb_build_restriction_maps(awb_state& state, const awb_lux_blend& blend,
                                  awb_segment_range range);

// Builds them, and sorts the frame's candidates into them.
awb_map_evidence awb_find_charact_dependent_wp(awb_state& state, const awb_lux_blend& blend,
                                               awb_segment_range range);

}  // namespace zeq
