/*
 * Moves one vertex of a resampled white map boundary so that the boundary better follows the
 * tuning's own vertices. At three successive sections it measures how far the tuned vertex turns
 * away from the boundary, choose_anchor picks from those turns the tuned vertex to pass through,
 * if any, and the vertex of the second section is moved to suit. The other sections are only read.
 */
#include "awb/boundary_correction.h"

namespace zeq {
namespace {

// The sine of the angle by which a tuning vertex must stand off the resampled boundary.
constexpr float clear_turn = 0.1f;

enum class anchor { none, end_item, start_item };

polygon_directed_edge edge_between(polygon_point from, polygon_point to) {
    polygon_directed_edge edge;
    initialize_directed_edge(from, to, edge);
    return edge;
}

// The tuning vertex that the boundary should pass. A turn is positive when the tuning's vertex lies
// outside the resampled region.
anchor choose_anchor(const std::array<float, 3>& turns) {
    const auto outside = [](float turn) { return turn > clear_turn; };
    const auto inside = [](float turn) { return turn < -clear_turn; };
    const auto in_line = [](float turn) { return std::abs(turn) < clear_turn; };
    const auto [before, here, after] = turns;

    // A tuned vertex clearly outside at the middle section decides alone; otherwise the one before
    // must be outside too. Turns of 0.3, 0, 0 choose start_item, and 0.2, -0.2, 0.3 choose
    // end_item.
    if (outside(here)) return anchor::end_item;
    if (!outside(before)) return anchor::none;
    if (inside(here) && outside(after)) return anchor::end_item;
    if (in_line(here) || (inside(here) && in_line(after))) return anchor::start_item;
    return anchor::none;
}

// Q10; only the direction matters.
polygon_point locus_direction(const trec_awb_map_item& from, const trec_awb_map_item& to) {
    const auto doubled_locus = [](const trec_awb_map_item& item) {
        return polygon_point{to_float(item.inner_lo.r_per_g + item.inner_hi.r_per_g),
                             to_float(item.inner_lo.b_per_g + item.inner_hi.b_per_g)};
    };
    // The sum of the two inner points is twice their midpoint, so half the difference is the step
    // between midpoints.
    return 0.5f * (doubled_locus(to) - doubled_locus(from));
}

}  // namespace

// `items` must have an entry after end_items[1], as the two together give the direction of the
// locus.
void awb_white_map_boundary_correction(std::span<awb_cct_segment, 4> sections,
                                       std::span<const trec_awb_map_item> items,
                                       const std::array<size_t, 3>& end_items,
                                       const awb_map_boundary& boundary) {
    std::array<float, 3> turns{};
    for (size_t i = 0; i < turns.size(); ++i) {
        const polygon_point vertex = sections[i].*boundary.vertex;
        const float sine = normalized_cross_product_2D(
            edge_between(vertex, from_q10(items[end_items[i]].*boundary.tuned)),
            edge_between(vertex, sections[i + 1].*boundary.vertex));
        // One turn that cannot be measured leaves the whole boundary as it was.
        if (!std::isfinite(sine)) return;
        // The two sides of the map bend away from it in opposite senses, so the sign is flipped to
        // make outside positive on both.
        turns[i] = boundary.side == map_side::high ? sine : -sine;
    }
    const anchor chosen = choose_anchor(turns);
    if (chosen == anchor::none) return;

    awb_cct_segment& section = sections[1];
    const trec_awb_map_item& end_item = items[end_items[1]];
    const trec_awb_map_item& start_item = items[end_items[1] + 1];
    const polygon_point through =
        from_q10((chosen == anchor::end_item ? end_item : start_item).*boundary.tuned);
    // The vertex slides along the line of its own inner edge to where the line through the anchor,
    // parallel to the locus, crosses it. The Q10 step only places the second point further along
    // that same line.
    const polygon_point moved = intersect_2lines_edges(
        edge_between(section.inner_lo, section.inner_hi),
        edge_between(through, through + locus_direction(end_item, start_item)));
    // Without a finite crossing, as with parallel lines, the vertex stays where it is.
    if (is_finite(moved)) section.*boundary.vertex = moved;
}

}  // namespace zeq
