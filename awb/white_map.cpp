// Builds the white map by resampling the tuning's items at equal steps along the locus.
#include "awb/white_map.h"

#include <algorithm>

#include "awb/boundary_correction.h"

namespace zeq {
namespace {

using item_span = std::span<const trec_awb_map_item>;  // by descending colour temperature

// No light lacks red or blue, so a corner on either axis is damaged, and so is its group: a white
// point projected onto it would have none.
bool has_only_lights(const trec_awb_map_group& group) {
    const auto is_light = [](oq_cmc_chromaticity point) {
        return point.r_per_g != 0 && point.b_per_g != 0;
    };
    return std::ranges::all_of(group.items, [&](const trec_awb_map_item& item) {
        return std::ranges::all_of(item.vertices(), is_light);
    });
}

// Group 0 defines the locus. Empty when it has too few items for one, or is damaged.
item_span locus_items(const trec_tuning* tuning) {
    if (tuning == nullptr || tuning->awb_restriction_maps.empty()) return {};
    const trec_awb_map_group& group = tuning->awb_restriction_maps.front();
    // An edge needs two items, and the resampling starts at the item before the last, an index
    // that would wrap around with fewer.
    return group.items.size() >= 2 && has_only_lights(group) ? group.items : item_span{};
}

// Calls `visit(slot, group)` for the sound groups that have an item for every one of the locus,
// and returns their number.
template <class Visit>
i32 for_each_usable_group(const trec_tuning& tuning, Visit visit) {
    // Runs once to take the storage and once to fill it, so both passes must see the same tuning
    // for the slots to match. Skipped groups use up no slot. Once the locus is known to be usable,
    // group 0 passes its own test and lands in slot 0. With an empty locus the size test would let
    // everything through, so callers rule that out first.
    size_t slot = 0;
    for (const trec_awb_map_group& group : tuning.awb_restriction_maps) {
        if (slot < max_map_groups && group.items.size() >= locus_items(&tuning).size() &&
            has_only_lights(group)) {
            visit(slot++, group);
        }
    }
    return saturate_to<i32>(slot);
}

// Of the piece of the locus between this item and the next warmer one.
float edge_length(item_span locus, size_t end_item) {
    const auto locus_point = [](const trec_awb_map_item& item) {
        return midpoint(from_q10(item.inner_lo), from_q10(item.inner_hi));
    };
    // Reads the item after `end_item`, which may therefore be at most the last but one.
    return distance_between(locus_point(locus[end_item]), locus_point(locus[end_item + 1]));
}

float locus_length(item_span locus) {
    float length = 0;
    // Adds the edges from the warm end, in the order in which `walk_to` passes them.
    for (size_t start_item = locus.size() - 1; start_item > 0; --start_item)
        length += edge_length(locus, start_item - 1);
    return length;
}

// A place on the locus, between `end_item` and the next warmer item.
struct locus_position {
    size_t end_item = 0;
    float edge_start = 0;  // the length of the locus before this edge
    float start_weight = 1;
    float end_weight = 0;
};

// Only ever moves towards the colder end, so successive calls with the same position need
// ascending distances.
void walk_to(locus_position& position, item_span locus, float distance) {
    float edge_end = position.edge_start + edge_length(locus, position.end_item);
    // Stops at the coldest edge even if rounding has put the distance a little past its end.
    while (edge_end < distance && position.end_item > 0) {
        position.edge_start = edge_end;
        edge_end += edge_length(locus, --position.end_item);
    }
    const float behind = distance - position.edge_start;
    // Past the end this is clamped to 0, which puts all the weight on the end item instead of
    // extrapolating. On an edge from 0.2 to 0.6, a distance of 0.3 has 0.1 behind it and 0.3
    // ahead, so the warmer item weighs 0.75 and the colder one 0.25.
    const float ahead = std::max(edge_end - distance, 0.0f);
    const float length = ahead + behind;
    // Two items with the same locus point make an edge without length; the warmer one then counts
    // fully, which avoids 0 / 0.
    position.start_weight = length > 0 ? ahead / length : 1;
    position.end_weight = length > 0 ? behind / length : 0;
}

awb_cct_segment section_at(const locus_position& position, item_span items,
                           std::span<const u32> map_ccts) {
    // The position was found on the locus of group 0 but is applied to the items of the group at
    // hand. Sections with the same index therefore share their colour temperature in all groups.
    const trec_awb_map_item& start = items[position.end_item + 1];
    const trec_awb_map_item& end = items[position.end_item];
    awb_cct_segment section;
    for (const awb_map_boundary& boundary : awb_map_boundaries) {
        section.*boundary.vertex = position.start_weight * from_q10(start.*boundary.tuned) +
                                   position.end_weight * from_q10(end.*boundary.tuned);
    }
    // The items descend while `map_ccts` ascends, so the index is mirrored: of 5 items, the edge
    // that ends at item 3 starts at item 4, which is `map_ccts[0]`.
    const size_t edge = map_ccts.size() - 2 - position.end_item;
    // The 0.5 rounds to the nearest kelvin.
    section.cct = trunc_to<i32>(position.start_weight * to_float(map_ccts[edge]) + 0.5f +
                                position.end_weight * to_float(map_ccts[edge + 1]));
    section.boundary_mid = midpoint(section.middle_lo, section.middle_hi);
    section.locus_point = midpoint(section.inner_lo, section.inner_hi);
    return section;
}

// How far the outer region reaches, in all groups and before any correction.
struct map_extent {
    // Starts beyond any real vertex, so the first section replaces it.
    polygon_point lowest{polygon_extremes::far, polygon_extremes::far};
    polygon_point highest;

    void include(const awb_cct_segment& section) {
        lowest = lower_corner(lowest, section.outer_lo);
        highest = upper_corner(highest, section.outer_hi);
    }
};

void resample_group(std::span<awb_cct_segment> sections, item_span items, item_span locus,
                    std::span<const u32> map_ccts, map_extent& extent) {
    // The first and the last section sit on the ends of the locus, so n sections are n - 1
    // spacings apart: 5 sections on a length of 0.8 lie 0.2 apart. At least two sections are
    // needed.
    const float spacing = locus_length(locus) / to_float(sections.size() - 1);
    locus_position position{.end_item = locus.size() - 2};
    std::array<size_t, 3> earlier_end_items{};
    for (size_t i = 0; i < sections.size(); ++i) {
        walk_to(position, locus, to_float(i) * spacing);
        sections[i] = section_at(position, items, map_ccts);
        // Has to come before the correction below, as the extent is meant to hold the uncorrected
        // vertices.
        extent.include(sections[i]);

        // A correction needs one cross-section before its own and two after it.
        if (i >= earlier_end_items.size()) {
            // The window trails the loop: at i = 3 it holds sections 0 to 3, and the array holds
            // the end items of 0 to 2.
            const auto latest = sections.first(i + 1).last<4>();
            for (const awb_map_boundary& boundary : awb_map_boundaries)
                awb_white_map_boundary_correction(latest, items, earlier_end_items, boundary);
        }
        earlier_end_items = {earlier_end_items[1], earlier_end_items[2], position.end_item};
    }
}

awb_candidate_bounds bounds_around(const map_extent& extent, float margin) {
    const auto scaled_q10 = [](float ratio, float factor) {
        constexpr float one_q10 = 1024;
        // The ratio is cut to a whole step before the factor is applied. With a margin of 1.1, a
        // highest ratio of 0.5 becomes 512 and then 563; as a lowest ratio it is scaled by 0.9 and
        // becomes 460.
        return trunc_to<i32>(std::trunc(one_q10 * ratio) * factor);
    };
    // Mirrors the margin around 1; above 2 it stays at 0 rather than turning negative.
    const float lower_margin = std::max(2 - margin, 0.0f);
    return {.max_r_per_g_q10 = scaled_q10(extent.highest.x, margin),
            .max_b_per_g_q10 = scaled_q10(extent.highest.y, margin),
            .min_r_per_g_q10 = scaled_q10(extent.lowest.x, lower_margin),
            .min_b_per_g_q10 = scaled_q10(extent.lowest.y, lower_margin)};
}

float reference_distance(std::span<const awb_cct_segment> sections) {
    constexpr i32 warm_reference_cct = 4000;
    constexpr i32 cold_reference_cct = 6500;
    const auto locus_at = [&](i32 cct, const awb_cct_segment& otherwise) {
        // The sections ascend, so the first hit is the closest one at or above the reference. A
        // map that ends below 4000 K has no hit for either reference and yields the distance
        // between its two ends.
        const auto found = std::ranges::find_if(
            sections, [&](const awb_cct_segment& section) { return section.cct >= cct; });
        return (found != sections.end() ? *found : otherwise).locus_point;
    };
    return distance_between(locus_at(warm_reference_cct, sections.front()),
                            locus_at(cold_reference_cct, sections.back()));
}

// Up the low side and down the high side. False when the region has collapsed.
bool build_outline(polygon& outline, std::span<const awb_cct_segment> sections, awb_vertex low,
                   awb_vertex high) {
    const std::span<polygon_point> points = outline.work;
    for (size_t i = 0; i < sections.size(); ++i) {
        points[i] = sections[i].*low;
        // Filling this side from the back closes the ring without a crossing: with 3 sections the
        // low vertices take places 0 to 2 and the high ones 5, 4 and 3. The work span must hold
        // exactly two points per section.
        points[points.size() - 1 - i] = sections[i].*high;
    }
    return is_polygon_valid(create_polygon(points, with_edges::yes, &outline));
}

bool build_outlines(awb_white_map& map) {
    using section = awb_cct_segment;
    const std::span<const section> all = map.sections();
    // The three outlines share one work span, so they have to be built one after the other. The
    // first that has collapsed ends the chain, and the map stays not valid.
    return build_outline(map.white_map_middle, all, &section::middle_lo, &section::middle_hi) &&
           build_outline(map.white_map_inner, all, &section::inner_lo, &section::inner_hi) &&
           build_outline(map.white_map_outer, all, &section::outer_lo, &section::outer_hi);
}

void build_cross_edges(awb_cct_segment& section) {
    // The direction decides the sign that the searches test, so the two vertices must not be
    // swapped.
    initialize_directed_edge(section.middle_lo, section.middle_hi, section.boundary_edge);
    initialize_directed_edge(section.inner_lo, section.inner_hi, section.inner_edge);
    initialize_directed_edge(section.outer_lo, section.outer_hi, section.outer_edge);
}

}  // namespace

awb_white_map awb_take_white_map(block_carver& block, const trec_tuning* tuning,
                                 u32 segment_count) {
    awb_white_map map;
    const item_span locus = locus_items(tuning);
    // The map returned here has no groups, which makes the later build return at once.
    if (locus.empty() || locus_length(locus) == 0) return map;

    map.map_ccts = block.take<u32>(locus.size());
    map.map_group_count = for_each_usable_group(*tuning, [&](size_t slot, const auto& group) {
        map.map_group_lux[slot] = saturate_to<i32>(group.lux);
        map.map_group_segments[slot] = block.take<awb_cct_segment>(segment_count);
    });
    const std::span<polygon_point> points = block.take<polygon_point>(2, segment_count);
    for (polygon* outline : {&map.white_map_middle, &map.white_map_inner, &map.white_map_outer}) {
        *outline = take_polygon(block, u64{2} * segment_count, with_edges::yes);
        outline->work = points;
    }
    return map;
}

void awb_build_white_map(awb_white_map& map, const trec_tuning* tuning, float white_map_margin) {
    if (map.map_group_count == 0) return;
    const item_span locus = locus_items(tuning);
    // Written from the back to turn the descending items into ascending temperatures. The
    // resampling below reads them, so this comes first.
    std::ranges::transform(locus, map.map_ccts.rbegin(), &trec_awb_map_item::cct);

    map_extent extent;
    for_each_usable_group(*tuning, [&](size_t slot, const auto& group) {
        resample_group(map.map_group_segments[slot], group.items, locus, map.map_ccts, extent);
    });

    map.bounds = bounds_around(extent, white_map_margin);
    map.locus_reference_distance = reference_distance(map.sections());
    // Waits until the vertices have been corrected, since the edges are derived from them.
    std::ranges::for_each(map.map_group_segments[0], build_cross_edges);
    map.white_map_valid = build_outlines(map);
}

}  // namespace zeq
