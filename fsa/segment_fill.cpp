#include "fsa/segment_fill.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace zeq {
namespace {

using enum segment_label;

constexpr i32 dim_luma = 50;     // above it, the limits grow with the luminance
constexpr i32 bright_luma = 92;  // above it, a cell needs no texture test
constexpr i32 dim_texture_tolerance = 500;
constexpr i32 initial_luma_tolerance = 20;
constexpr float luma_tolerance_share = 0.4f;  // of a cell that is not dim

struct cell_position {
    i32 x = 0;
    i32 y = 0;

    [[nodiscard]] cell_position moved(i32 right, i32 down) const { return {x + right, y + down}; }
};

struct texture_limits {
    i64 level;
    i64 tolerance;
};

// Brighter cells give stronger filter responses for the same surface: the limits grow with the
// sixth power. What depends on the luminance alone is worked out once, by level.
struct luma_growth {
    double sixth_power = 1;
    i32 tolerance = dim_texture_tolerance;
    i32 luma_tolerance = 0;  // 0 for a dim cell, which keeps the tolerance of the one before
};

constexpr std::array<luma_growth, 256> growth_by_luma = [] {
    constexpr float growth_per_level = 0.0025f;
    std::array<luma_growth, 256> growth{};
    for (i32 luma = dim_luma + 1; luma < 256; ++luma) {
        const double base = 1 + growth_per_level * to_float(luma - dim_luma);
        const double cube = base * base * base;
        growth[wrap_to<size_t>(luma)] = {
            .sixth_power = cube * cube,
            .tolerance = trunc_to<i32>(dim_texture_tolerance * (cube * cube)),
            .luma_tolerance = trunc_to<i32>(luma_tolerance_share * to_float(luma))};
    }
    return growth;
}();

// `luma` is 0 to 255.
texture_limits limits_at(i32 luma, i32 texture_limit) {
    if (luma <= dim_luma) return {texture_limit, dim_texture_tolerance};
    const luma_growth& growth = growth_by_luma[wrap_to<size_t>(luma)];
    return {trunc_to<i32>(texture_limit * growth.sixth_power), growth.tolerance};
}

template <class Cell>
std::remove_const_t<Cell> value_or_zero(grid_view<Cell> grid, cell_position at) {
    return grid.contains(at.x, at.y) ? grid(at.x, at.y) : std::remove_const_t<Cell>{};
}

struct segment_fill {
    grid_view<const u8> luma;
    textured_labels own;
    textured_labels other;
    i32 texture_limit;
    bool has_bright_top;

    i32 luma_tolerance = initial_luma_tolerance;  // that of the last cell that was not dim
    bool on_excursion = false;                    // went left without a place to return to
    // Where the fill went left; each entry lies left of the one before it.
    std::array<cell_position, max_reduced_width> returns{};
    size_t return_count = 0;

    [[nodiscard]] segment_label& label(cell_position at) const { return own.labels(at.x, at.y); }

    // False beyond the edge.
    [[nodiscard]] bool is(cell_position at, segment_label wanted) const {
        return luma.contains(at.x, at.y) && label(at) == wanted;
    }

    [[nodiscard]] bool is_segment_or_edge(cell_position at) const {
        return !luma.contains(at.x, at.y) || label(at) == segment;
    }

    [[nodiscard]] bool was_segment(cell_position at) const {
        return value_or_zero(other.labels, at) == segment;
    }

    [[nodiscard]] bool has_like_texture(cell_position at, cell_position neighbour,
                                        i64 tolerance) const {
        const auto step_in = [&](grid_view<const i32> texture) {
            return std::abs(i64{value_or_zero(texture, at)} - value_or_zero(texture, neighbour));
        };
        const i64 step = step_in(own.texture);
        return step < tolerance ||
               (was_segment(at) && step + step_in(other.texture) < 5 * tolerance / 2);
    }

    [[nodiscard]] segment_label set_label(cell_position at, texture_limits limits) const {
        const auto [level, tolerance] = limits;
        const i64 texture = own.texture(at.x, at.y);
        if (texture >= level + 2 * tolerance) {
            const bool unchanged = std::abs(texture - value_or_zero(other.texture, at)) < tolerance;
            if (!was_segment(at) || !unchanged || texture >= level + 3 * tolerance) return rest;
        }
        if (at.y == 0) return segment;
        for (const cell_position neighbour : {at.moved(0, -1), at.moved(-1, 0)}) {
            if (is(neighbour, segment) && has_like_texture(at, neighbour, tolerance))
                return segment;
        }
        const bool has_right = at.x + 1 < luma.width;
        return has_right && has_like_texture(at, at.moved(1, 0), tolerance) ? segment : rest;
    }

    segment_label classify(cell_position at) {
        const i32 value = luma(at.x, at.y);
        const i32 reference = has_bright_top ? bright_luma : luma(at.x, std::max(at.y - 1, 0));
        if (value > dim_luma)
            luma_tolerance = growth_by_luma[wrap_to<size_t>(value)].luma_tolerance;

        const auto [darker, brighter] = std::minmax(value, reference);
        if (darker > dim_luma && brighter > bright_luma) return segment;
        if (brighter - darker >= luma_tolerance) return rest;
        return set_label(at, limits_at(value, texture_limit));
    }

    // Takes in the run of rest cells from `at` on that has the segment on both sides.
    void close_gap(cell_position at, i32 right, i32 down) const {
        while (is(at, rest) && is_segment_or_edge(at.moved(down, right)) &&
               is_segment_or_edge(at.moved(-down, -right))) {
            label(at) = segment;
            at = at.moved(right, down);
        }
    }

    // A single cell of the top row is no segment.
    void demote_if_alone(cell_position at) const {
        if ((at.x == 0 || is(at.moved(-1, 0), rest)) && is(at.moved(0, 1), rest)) label(at) = rest;
    }

    // Below the last place that went left, or else at the top of the next column.
    cell_position resume(cell_position at) {
        while (return_count > 0) {
            at = returns[--return_count];
            if (at.y + 1 < luma.height) {
                on_excursion = false;
                return at.moved(0, 1);
            }
        }
        return {at.x + 1, 0};
    }

    cell_position go_down(cell_position at) {
        return at.y + 1 < luma.height ? at.moved(0, 1) : resume(at);
    }

    // To the top of the unvisited run beside `at`.
    cell_position go_left(cell_position at) {
        cell_position next = at.moved(-1, 0);
        while (is(next.moved(0, -1), unvisited)) --next.y;
        on_excursion = on_excursion || next.y < at.y;
        if (!on_excursion) returns[return_count++] = at;
        return next;
    }

    // Labels a cell and returns the next one.
    cell_position visit(cell_position at) {
        const cell_position left = at.moved(-1, 0);
        const cell_position above = at.moved(0, -1);
        label(at) = classify(at);
        if (label(at) == rest) {
            if (!is(left, segment)) return resume(at);
            if (at.y == 0) demote_if_alone(left);
            return go_down(at);
        }

        if (is(above, rest)) {
            close_gap(above, 0, -1);
        } else {
            close_gap(left, -1, 0);
        }
        return is(left, unvisited) ? go_left(at) : go_down(at);
    }
};

}  // namespace

void flood_fill(grid_view<const u8> luma, const textured_labels& own, const textured_labels& other,
                i32 texture_limit) {
    if (luma.empty()) return;
    const auto is_bright = [](u8 value) { return value > bright_luma; };
    const bool has_bright_top = std::ranges::count_if(luma.row(0), is_bright) >= 2;

    // It ends: only a step onto an unvisited cell leads to the left.
    segment_fill fill{luma, own, other, texture_limit, has_bright_top};
    for (cell_position at; at.x < luma.width;) at = fill.visit(at);
}

}  // namespace zeq
