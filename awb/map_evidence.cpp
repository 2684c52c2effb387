// Sorts the grey candidates into the restriction maps. Noise decides on which side of a line a cell
// falls, so the tests are made in lanes and looked up, not branched on.
#include "awb/restriction_maps.h"
#include "awb/state.h"

namespace zeq {
namespace {

constexpr u32 region_bits = (1 << awb_region_none) - 1;

// Bit n of `below` and of `under` says that a point lies below the low side and under the high side
// of region n.
constexpr awb_region region_by_sides(u32 innermost, u32 below, u32 under) {
    const bool on_low_side = (below >> innermost & 1) != 0;
    const u32 within = on_low_side ? ~below : under;
    for (u32 region = innermost; region < awb_region_none; ++region) {
        if ((within >> region & 1) != 0) return static_cast<awb_region>(region);
    }
    return awb_region_none;
}

constexpr auto region_table = [] {
    using by_sides = std::array<std::array<awb_region, region_bits + 1>, region_bits + 1>;
    std::array<by_sides, awb_region_none + 1> table{};
    for (u32 innermost = 0; innermost < table.size(); ++innermost) {
        for (u32 below = 0; below <= region_bits; ++below) {
            for (u32 under = 0; under <= region_bits; ++under)
                table[innermost][below][under] = region_by_sides(innermost, below, under);
        }
    }
    return table;
}();

struct cell_lanes {
    float_lanes x;
    float_lanes y;
    float_lanes green;
};

// Four cells of 12 bytes are three registers: x0 y0 g0 x1 | y1 g1 x2 y2 | g2 x3 y3 g3.
cell_lanes load_cells(std::span<const polygon_point, lane_count> cells) {
    static_assert(sizeof(polygon_point) == 3 * sizeof(float));
    const auto* floats = reinterpret_cast<const float*>(cells.data());
    const __m128 first = _mm_loadu_ps(floats);
    const __m128 second = _mm_loadu_ps(floats + lane_count);
    const __m128 third = _mm_loadu_ps(floats + 2 * lane_count);
    const __m128 later_xy = _mm_shuffle_ps(second, third, _MM_SHUFFLE(2, 1, 3, 2));  // x2 y2 x3 y3
    const __m128 earlier_y = _mm_shuffle_ps(first, second, _MM_SHUFFLE(0, 0, 1, 1));
    const __m128 earlier_green = _mm_shuffle_ps(first, second, _MM_SHUFFLE(1, 1, 2, 2));
    const __m128 later_green = _mm_shuffle_ps(third, third, _MM_SHUFFLE(3, 3, 0, 0));
    return {_mm_shuffle_ps(first, later_xy, _MM_SHUFFLE(2, 0, 3, 0)),
            _mm_shuffle_ps(earlier_y, later_xy, _MM_SHUFFLE(3, 1, 2, 0)),
            _mm_shuffle_ps(earlier_green, later_green, _MM_SHUFFLE(2, 0, 2, 0))};
}

int_lanes is_left(const line_lanes& lines, float_lanes x, float_lanes y) {
    constexpr float tolerance = 1e-6f;
    return cross_values(lines, x, y) > tolerance;
}

struct bounding_box {
    static constexpr float far = 1e7f;
    polygon_point lowest{far, far};
    polygon_point highest;

    [[nodiscard]] int_lanes contains(const cell_lanes& cells) const {
        return (cells.x > lowest.x) & (cells.x < highest.x) & (cells.y > lowest.y) &
               (cells.y < highest.y);
    }
};

bounding_box box_around(const polygon& shape) {
    bounding_box box;
    for (const polygon_point& vertex : shape.vertices) {
        box.lowest = lower_corner(box.lowest, vertex);
        box.highest = upper_corner(box.highest, vertex);
    }
    return box;
}

// Cross lines that fan out meet somewhere, so each cell's search spreads from the middle one. It
// ends once every lane of `searched` has found its slice; the others come out as they may.
int_lanes find_slices(std::span<const line_lanes> edges, const cell_lanes& cells,
                      int_lanes searched) {
    const size_t middle = edges.size() / 2;
    const int_lanes left_of_middle = is_left(edges[middle - 1], cells.x, cells.y);
    int_lanes past = left_of_middle & searched;
    int_lanes short_of = ~left_of_middle & searched;
    int_lanes slices = wrap_to<i32>(middle) + short_of;
    for (size_t edge = middle - 1; edge > 0 && lane_bits(short_of) != 0; --edge) {
        short_of &= ~is_left(edges[edge - 1], cells.x, cells.y);
        slices += short_of;
    }
    for (size_t edge = middle; edge < edges.size() && lane_bits(past) != 0; ++edge) {
        past &= is_left(edges[edge], cells.x, cells.y);
        slices -= past;
    }
    return slices;
}

awb_region region_in(const awb_slice& slice, polygon_point cell) {
    const float_lanes x = all_lanes(cell.x);
    const float_lanes y = all_lanes(cell.y);
    const u32 below = lane_bits(is_left(slice.low_sides, x, y)) & region_bits;
    const u32 under = lane_bits(is_left(slice.high_sides, x, y)) & region_bits;
    return region_table[slice.innermost][below][under];
}

// The colour of a dark cell is mostly noise.
float_lanes brightness_weights(const awb_state& state, const cell_lanes& cells) {
    constexpr float about_a_third = 0.333333f;
    const awb_params& params = state.params;
    const awb_restriction_maps& maps = state.restriction_maps;
    const float_lanes level = ((cells.x + cells.y) * cells.green + cells.green) * about_a_third;
    const float_lanes ramp = maps.level_ramp_slope * level + maps.level_ramp_offset;
    const float_lanes weights =
        level > params.level_low ? ramp : all_lanes(params.level_min_weight);
    return level > params.level_high ? all_lanes(1) : weights;
}

}  // namespace

awb_map_evidence awb_find_charact_dependent_wp(awb_state& state, const awb_lux_blend& blend,
                                               awb_segment_range range) {
    const awb_restriction_maps& maps = state.restriction_maps;
    const auto edges = maps.segment_edges.first(awb_build_restriction_maps(state, blend, range));
    const bounding_box box = box_around(maps.outer_map);
    const awb_params& params = state.params;
    const std::array region_weights{params.inner_weight, params.middle_weight, params.outer_weight,
                                    0.0f};
    const size_t count = state.candidates.count();

    std::array<int_lanes, awb_region_none> counts{};  // by region, of each lane
    polygon_point weighted_sum;
    float total_weight = 0;
    for (size_t first = 0; first < count; first += lane_count) {
        const auto points = state.candidates.chromaticity_cells.subspan(first).first<lane_count>();
        const cell_lanes cells = load_cells(points);
        // Only the last set of lanes may reach past the count.
        const int_lanes counted =
            first + lane_count <= count ? int_lanes{} - 1 : first_lanes(count - first);
        const int_lanes in_box = box.contains(cells) & counted;
        if (lane_bits(in_box) == 0) continue;

        // Slice 0 lies before the first cross line, and accepts nothing.
        const int_lanes slices = find_slices(edges, cells, in_box) & in_box;
        const float_lanes brightness = brightness_weights(state, cells);
        const auto region_of_lane = [&](size_t lane) {
            return region_in(maps.slices[wrap_to<size_t>(slices[lane])], points[lane]);
        };
        // Written lane by lane, the register would be read back before the writes reach it.
        const int_lanes regions{region_of_lane(0), region_of_lane(1), region_of_lane(2),
                                region_of_lane(3)};
        for (size_t region = 0; region < counts.size(); ++region)
            counts[region] -= regions == static_cast<i32>(region);

        // In the order of the cells, since rounding makes the order of a sum matter.
        for (size_t lane = 0; lane < lane_count; ++lane) {
            const float weight = region_weights[wrap_to<size_t>(regions[lane])] * brightness[lane];
            weighted_sum = weighted_sum + weight * points[lane];
            total_weight += weight;
        }
    }
    awb_region_counts totals{};
    for (size_t region = 0; region < counts.size(); ++region)
        totals[region] = lanes_total(counts[region]);
    return {weighted_sum, total_weight, totals};
}

}  // namespace zeq
