#include "awb/locus_starts.h"

#include <algorithm>

namespace zeq {
namespace {

// A point is looked up by two roundings, so it may lie a little beyond its tile.
constexpr double tile_overlap = 1.0 / 16;

double squared_distance(double x, double y, polygon_point to) {
    const double dx = x - to.x;
    const double dy = y - to.y;
    return dx * dx + dy * dy;
}

// Whether the walk surely does not stop at `from`, that is whether the squared distance to `to`
// comes out no larger in single precision. Each of those is within four units in the last place
// of the exact one; the margins are far wider, and leave the test concave over the plane, so that
// it holds over a tile when it holds at the tile's corners.
constexpr double relative_margin = 0x1p-20;

bool surely_nearer(double x, double y, polygon_point from, polygon_point to) {
    constexpr double absolute_margin = 1e-30;  // for squares too small to be normal
    return (1 - relative_margin) * squared_distance(x, y, from) -
               (1 + relative_margin) * squared_distance(x, y, to) >
           absolute_margin;
}

// Whether the squared distance of every point of the tile to `to` surely comes out at least
// `reach` squared in single precision, so that its square root is not below `reach`: a cell whose
// walk stops there weighs 0, as it would anywhere else that is as far. The nearest point of the
// tile lies on the tile's edge, or is the point itself.
bool surely_beyond(polygon_point lowest, polygon_point highest, polygon_point to, double reach) {
    const double dx = std::max({double{lowest.x} - to.x, 0.0, double{to.x} - highest.x});
    const double dy = std::max({double{lowest.y} - to.y, 0.0, double{to.y} - highest.y});
    return (1 - relative_margin) * (dx * dx + dy * dy) > (1 + relative_margin) * reach * reach;
}

u16 tile_entry(u8 code, u8 last_section) {
    return wrap_to<u16>(code | last_section << 8);
}

u16 tile_code(std::span<const awb_cct_segment> sections, float reach, polygon_point lowest,
              polygon_point highest) {
    const std::array corners{polygon_point{lowest.x, lowest.y}, polygon_point{highest.x, lowest.y},
                             polygon_point{lowest.x, highest.y},
                             polygon_point{highest.x, highest.y}};
    const auto surely = [&](size_t from, size_t to) {
        return std::ranges::all_of(corners, [&](polygon_point corner) {
            return surely_nearer(corner.x, corner.y, sections[from].locus_point,
                                 sections[to].locus_point);
        });
    };
    const size_t last = sections.size() - 1;
    size_t first = 0;
    while (first < last && first < awb_locus_table::max_first_section && surely(first, first + 1))
        ++first;
    // Only at the ends, where no other cross-section has to be looked up.
    const bool resolved = first == last || (first == 0 && surely(1, 0));
    // The first cross-section that is surely nearer than the next.
    size_t stop = first;
    while (stop < last && stop < awb_locus_table::to_the_end && !surely(stop + 1, stop)) ++stop;
    if (resolved) return tile_entry(wrap_to<u8>(first | awb_locus_table::resolved_bit), 0);
    const u8 last_section = stop < last ? wrap_to<u8>(stop) : awb_locus_table::to_the_end;
    const size_t walk_end = last_section == awb_locus_table::to_the_end ? last : stop;
    // Wherever the walk stops, and at the warm end, from which a resolved cell takes its distance,
    // the weight is 0: the walk is not needed.
    const auto beyond = [&](size_t section) {
        return surely_beyond(lowest, highest, sections[section].locus_point, reach);
    };
    bool weighs_nothing = beyond(0);
    for (size_t section = first; section <= walk_end && weighs_nothing; ++section)
        weighs_nothing = beyond(section);
    if (weighs_nothing) return tile_entry(awb_locus_table::resolved_bit, 0);
    return tile_entry(wrap_to<u8>(first), last_section);
}

}  // namespace

awb_locus_starts awb_take_locus_starts(block_carver& block, bool has_map) {
    awb_locus_starts starts;
    if (has_map) starts.tiles = block.take<u16>(awb_locus_table::tile_count + 1);
    return starts;
}

void awb_build_locus_starts(awb_locus_starts& starts, const awb_white_map& map) {
    const std::span<const awb_cct_segment> sections = map.sections();
    if (starts.tiles.empty()) return;
    std::ranges::fill(starts.tiles, tile_entry(0, awb_locus_table::to_the_end));
    if (sections.empty()) return;
    constexpr float one_q10 = 1024;
    const awb_candidate_bounds& bounds = map.bounds;
    const polygon_point lowest{to_float(bounds.min_r_per_g_q10) / one_q10,
                               to_float(bounds.min_b_per_g_q10) / one_q10};
    const polygon_point highest{to_float(bounds.max_r_per_g_q10) / one_q10,
                                to_float(bounds.max_b_per_g_q10) / one_q10};
    // Without room between the bounds no cell is a candidate, and every tile keeps the full walk.
    if (!(lowest.x < highest.x && lowest.y < highest.y)) return;

    constexpr auto side = static_cast<float>(awb_locus_table::tiles_per_side);
    const polygon_point tile_size = (1 / side) * (highest - lowest);
    starts.origin = lowest;
    starts.tiles_per_unit = {side / (highest.x - lowest.x), side / (highest.y - lowest.y)};
    for (size_t row = 0; row < awb_locus_table::tiles_per_side; ++row) {
        for (size_t column = 0; column < awb_locus_table::tiles_per_side; ++column) {
            const auto corner = [&](double shift) {
                return polygon_point{to_float(lowest.x + (to_float(column) + shift) * tile_size.x),
                                     to_float(lowest.y + (to_float(row) + shift) * tile_size.y)};
            };
            starts.tiles[row * awb_locus_table::tiles_per_side + column] =
                tile_code(sections, map.locus_reference_distance, corner(-tile_overlap),
                          corner(1 + tile_overlap));
        }
    }
}

}  // namespace zeq
