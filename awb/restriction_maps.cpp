/*
 * Blends the white map's cross-sections at the frame's illuminance into three outlines and cuts
 * the strip they cover into slices at shared cross lines. `awb_take_restriction_maps` reserves
 * room for the longest possible range, and `awb_build_restriction_maps` refills that room from a
 * segment range and an illuminance blend that the caller has worked out before. Data runs from
 * cross-section vertices to the two sides of a map, from there to the cross lines, and last to the
 * slices. The outlines and slices stay in `state.restriction_maps` until the next build overwrites
 * them.
 */
#include "awb/restriction_maps.h"

#include <algorithm>

#include "awb/state.h"
#include "util/numeric.h"

namespace zeq {
namespace {

// A map under construction, seen as two sides of equal length.
struct map_sides {
    // Without the closing vertex, so that index i from the front and index i from the back are the
    // two ends of one cross line.
    std::span<polygon_point> vertices;
    size_t caps = 0;  // at each end: 0 or 1

    [[nodiscard]] size_t length() const { return vertices.size() / 2; }
    [[nodiscard]] polygon_point& low(size_t i) const { return vertices[i]; }
    // The high side is stored backwards: with 14 vertices, `high(0)` is vertex 13 and faces vertex
    // 0.
    [[nodiscard]] polygon_point& high(size_t i) const { return vertices[vertices.size() - 1 - i]; }
};

using all_maps = std::array<map_sides, awb_region_none>;  // by region

// Picks the two fields of a cross-section that bound a region, so that one routine can build all
// three maps.
struct region_shape {
    awb_vertex low;
    awb_vertex high;
    float extension;
};

map_sides create_restr_map(polygon& outline, const region_shape& shape, const awb_white_map& map,
                           const awb_lux_blend& blend, awb_segment_range range) {
    constexpr float min_extension = 1.00001f;
    // An extension of 1 would put the cap exactly on the end cross-section and make a slice
    // without extent, so caps start just above 1.
    const size_t caps = shape.extension > min_extension ? 1 : 0;
    // Both ends of the range are included and there is one cross-section more than segments: {3,
    // 6} uses sections 3 to 7, which makes 5, and with caps 2 * (5 + 2) = 14 vertices. Section
    // `hi` + 1 therefore has to exist in the map.
    const auto section_count = wrap_to<size_t>(range.hi - range.lo + 2);
    const size_t count = 2 * (section_count + 2 * caps);
    const map_sides sides{outline.vertex_room.first(count), caps};

    for (size_t i = 0; i < section_count; ++i) {
        const i32 section = range.lo + wrap_to<i32>(i);
        sides.low(caps + i) = awb_assign_restr_map_vertix(map, blend, shape.low, section);
        sides.high(caps + i) = awb_assign_restr_map_vertix(map, blend, shape.high, section);
    }
    // Continues the line from the neighbouring section through the end section: at an extension of
    // 1.2, the cap lies at 1.2 times the end vertex less 0.2 times its neighbour.
    const auto add_cap = [&](size_t i, i32 last_section, i32 section_before) {
        const auto beyond = [&](awb_vertex vertex) {
            return awb_assign_restr_map_vertix_extend(map, blend, vertex, last_section,
                                                      section_before, shape.extension);
        };
        sides.low(i) = beyond(shape.low);
        sides.high(i) = beyond(shape.high);
    };
    if (caps != 0) {
        add_cap(0, range.lo, range.lo + 1);
        add_cap(sides.length() - 1, range.hi + 1, range.hi);
    }
    // `count` leaves out the closing vertex but `vertices` includes it, so the room must hold one
    // more than `count`.
    outline.count = saturate_to<i32>(count);
    outline.vertices = outline.vertex_room.first(count + 1);
    outline.vertices.back() = outline.vertices.front();
    return sides;
}

// Always the whole room, with a tag of -1 on the last vertex so that a reader finds the end.
void add_inner_map_note(oq_mkn_handle mkn, const polygon& inner_map) {
    constexpr size_t floats_per_point = sizeof(polygon_point) / sizeof(float);
    const std::span<polygon_point> room = inner_map.vertex_room;
    // A longer range in an earlier frame may have left vertices behind the current ones; they must
    // not show up in the note.
    std::ranges::fill(room.subspan(inner_map.vertices.size()), polygon_point{});
    // This is the last distinct vertex, not the closing copy behind it. The tag holds the bits of
    // a float because the note is written as plain floats.
    room[wrap_to<size_t>(inner_map.count - 1)].tag = std::bit_cast<u32>(-1.0f);
    add_note(
        mkn, note::awb_inner_map,
        std::span(reinterpret_cast<const float*>(room.data()), room.size() * floats_per_point));
}

line_lanes cross_line(const map_sides& sides, size_t i) {
    const polygon_point start = sides.low(i);
    const polygon_point step = sides.high(i) - start;
    return {all_lanes(start.x), all_lanes(start.y), all_lanes(step.x), all_lanes(step.y)};
}

// From warm to cold: the outer cap, the middle cap, the cross-sections, and the caps again.
size_t awb_restr_maps_segment_edges(std::span<line_lanes> edges, const all_maps& maps) {
    const map_sides& middle = maps[awb_region_middle];
    const map_sides& outer = maps[awb_region_outer];
    size_t count = 0;
    // Four segments with caps on both maps give 1 + 1 + 5 + 1 + 1 = 9 lines. The order relies on
    // the outer map reaching further than the middle one.
    if (outer.caps != 0) edges[count++] = cross_line(outer, 0);
    if (middle.caps != 0) edges[count++] = cross_line(middle, 0);
    for (size_t i = outer.caps; i < outer.length() - outer.caps; ++i)
        edges[count++] = cross_line(outer, i);
    if (middle.caps != 0) edges[count++] = cross_line(middle, middle.length() - 1);
    if (outer.caps != 0) edges[count++] = cross_line(outer, outer.length() - 1);
    return count;
}

// The slice between cross line `edge` and the next one.
awb_slice slice_after(size_t edge, size_t edge_count, const all_maps& maps) {
    const size_t caps = maps[awb_region_middle].caps + maps[awb_region_outer].caps;
    // `edge` may be at most `edge_count` - 2, or the unsigned subtraction wraps. With 9 lines and
    // 2 caps, edges 0 and 7 touch just the outer map, 1 and 6 also the middle one, and 2 to 5 all
    // three.
    const size_t from_nearer_end = std::min(edge, edge_count - 2 - edge);
    awb_slice slice;
    slice.innermost = from_nearer_end >= caps ? awb_region_inner
                      : from_nearer_end == 0  ? awb_region_outer
                                              : awb_region_middle;

    for (size_t region = slice.innermost; region < maps.size(); ++region) {
        const map_sides& sides = maps[region];
        // Beyond a map's own ends its first or last side goes on.
        const size_t foreign_caps = caps - sides.caps;
        // The other map's cap line cuts this map's end side in two, so both pieces must use the
        // same side. With 9 lines and 7 vertices a side, edges 0 and 1 both give side 0 of the
        // outer map, and edges 6 and 7 both give side 5.
        const size_t i = std::min(edge - std::min(edge, foreign_caps), sides.length() - 2);
        set_lane(slice.low_sides, region, sides.low(i), sides.low(i + 1));
        set_lane(slice.high_sides, region, sides.high(i), sides.high(i + 1));
    }
    return slice;
}

}  // namespace

awb_restriction_maps awb_take_restriction_maps(block_carver& block, u64 section_count) {
    const u64 capped_side = section_count + 2;
    // The middle and the outer map can each add a line at either end. The default of 28
    // cross-sections gives 32 lines, and 33 slices with the empty ones at both ends.
    const u64 max_edges = section_count + 4;
    return {.inner_map = take_polygon(block, 2 * section_count, with_edges::no),
            .middle_map = take_polygon(block, 2 * capped_side, with_edges::no),
            .outer_map = take_polygon(block, 2 * capped_side, with_edges::no),
            .segment_edges = block.take<line_lanes>(max_edges),
            .slices = block.take<awb_slice>(max_edges + 1)};
}

awb_lux_blend awb_blend_for_lux(const awb_white_map& map, i32 lux) {
    // The search is limited to the groups in use, so stale entries behind them cannot be picked.
    const interpolation_info groups = find_interpolation(
        std::span(map.map_group_lux).first(wrap_to<size_t>(map.map_group_count)), lux);
    return {groups.lower_index, groups.upper_index, groups.lower_weight, groups.upper_weight};
}

polygon_point awb_assign_restr_map_vertix(const awb_white_map& map, const awb_lux_blend& blend,
                                          awb_vertex vertex, i32 section) {
    return blend.lower_weight * map.section(section, blend.lower_group).*vertex +
           blend.upper_weight * map.section(section, blend.upper_group).*vertex;
}

polygon_point awb_assign_restr_map_vertix_extend(const awb_white_map& map,
                                                 const awb_lux_blend& blend, awb_vertex vertex,
                                                 i32 section, i32 other_section, float share) {
    const auto in_group = [&](i32 group) {
        return mix(share, map.section(section, group).*vertex,
                   map.section(other_section, group).*vertex);
    };
    return blend.lower_weight * in_group(blend.lower_group) +
           blend.upper_weight * in_group(blend.upper_group);
}

size_t awb_build_restriction_maps(awb_state& state, const awb_lux_blend& blend,
                                  awb_segment_range range) {
    using section = awb_cct_segment;
    const awb_params& params = state.params;
    awb_restriction_maps& work = state.restriction_maps;
    const auto create = [&](polygon& outline, const region_shape& shape) {
        return create_restr_map(outline, shape, state.white_map, blend, range);
    };
    const all_maps maps{
        create(work.inner_map, {&section::inner_lo, &section::inner_hi, 1}),
        create(work.middle_map,
               {&section::middle_lo, &section::middle_hi, params.middle_extension}),
        create(work.outer_map, {&section::outer_lo, &section::outer_hi, params.outer_extension})};
    add_inner_map_note(state.mkn, work.inner_map);

    const size_t edge_count = awb_restr_maps_segment_edges(work.segment_edges, maps);
    // These two lie before the first line and beyond the last one. With no region in them, a
    // position among the lines can serve as an index without a special case: 9 lines give slices 1
    // to 8 with content, and 0 and 9 empty.
    work.slices[0] = work.slices[edge_count] = {};
    for (size_t edge = 0; edge + 1 < edge_count; ++edge)
        work.slices[edge + 1] = slice_after(edge, edge_count, maps);
    return edge_count;
}

}  // namespace zeq
