/*
 * Adds up the levels of the grey candidates, each weighted by its closeness to the locus and, when
 * the daylight gains are known, by how grey those gains would make it. `awb_dist_gw_accumulate`
 * picks the path: four lanes here, or eight lanes through plain pointers into the same state. The
 * four-lane path turns packed levels into chromaticities, a batch at a time, and gets their
 * closeness from the table of walk starts and the walk along the locus. Both paths must give the
 * same bits, so a change to the arithmetic here has to be repeated in `distance_weight_wide.h`,
 * with the same order of operations.
 */
#include "awb/distance_weight.h"

#include <algorithm>
#include <cstring>

#include "awb/distance_weight_avx.h"
#include "awb/locus_starts.h"
#include "awb/state.h"
#include "util/byte_extremes.h"

namespace zeq {
namespace {

using level_lanes = awb_channels<float_lanes>;

// Scales the squared spread of three levels to about 1 for a pure colour at full scale.
float spread_normaliser(u32 histogram_size) {
    // A pure colour (H, 0, 0) has squared offsets that sum to 2/3 of H squared, three times this
    // variance. For 256 the integer division gives 14563, hence a divisor of 43689. The size must
    // be at least 3, or the quotient is 0. The product is taken in 64 bits so that a large size
    // does not overflow.
    const u64 largest_variance = 2 * u64{histogram_size} * histogram_size / 9;
    return 1 / to_float(3 * largest_variance);
}

// 1 for a colour that `gains` make neutral. It turns negative for a bright, very pure one.
float_lanes greyness(const level_lanes& level, const rgb_gains& gains, float normaliser) {
    // The wide version uses this same constant; an exact third would change the last bits of the
    // result.
    constexpr float about_a_third = 0.3333f;
    const float_lanes red = gains.r * level.r;
    const float_lanes green = gains.g * level.g;
    const float_lanes blue = gains.b * level.b;
    // With gains of 1, levels 200, 100, 100 give a ratio of 0.5, and at a histogram size of 256 a
    // spread term of about 0.39, so a greyness of about 0.30. Black gives 0 / 0, a NaN that the
    // caller has to mask out.
    const float_lanes color_weight =
        lanes_min(lanes_min(red, green), blue) / lanes_max(lanes_max(red, green), blue);

    const float_lanes mean = (red + green + blue) * about_a_third;
    const auto squared_offset = [&](float_lanes value) { return (value - mean) * (value - mean); };
    const float_lanes spread = squared_offset(red) + squared_offset(green) + squared_offset(blue);
    return color_weight * (1 - lanes_sqrt(spread * normaliser));
}

level_lanes load_levels(std::span<const u32> levels) {
    int_lanes words;
    // Needs at least four words in the span, even where fewer candidates are left.
    std::memcpy(&words, levels.first<lane_count>().data(), sizeof words);
    const awb_channels<int_lanes> level = unpacked(words);
    return {lanes_to_float(level.r), lanes_to_float(level.g), lanes_to_float(level.b)};
}

bool has_locus(const awb_state& state) {
    // The distance is a divisor in the weights, and the tiles are what the codes are looked up in,
    // so neither path may run without both.
    return state.white_map.locus_reference_distance != 0 && !state.locus_starts.tiles.empty();
}

// Eight cells at a time, with the files built for AVX or for AVX2.
awb_distance_sums in_eight_lanes(const awb_state& state,
                                 awb_distance_lane_sums (*accumulate)(const awb_distance_inputs&)) {
    const awb_locus_starts& starts = state.locus_starts;
    const std::span<const awb_cct_segment> sections = state.white_map.sections();
    const rgb_gains& daylight = state.gains_5500k;
    // These two hold up the strided reading of the locus points: the step from one section to the
    // next is a whole number of floats, and b/g directly follows r/g.
    static_assert(sizeof(awb_cct_segment) % sizeof(float) == 0);
    static_assert(offsetof(polygon_point, y) == sizeof(float));
    const awb_distance_inputs inputs{
        .levels = state.candidates.levels.data(),
        .count = state.candidates.count(),
        .locus_points = &sections.front().locus_point.x,
        .locus_point_stride = sizeof(awb_cct_segment) / sizeof(float),
        .section_count = sections.size(),
        .reach = state.white_map.locus_reference_distance,
        .tiles = starts.tiles.data(),
        .origin = {starts.origin.x, starts.origin.y},
        .tiles_per_unit = {starts.tiles_per_unit.x, starts.tiles_per_unit.y},
        .weighs_greyness = are_known(daylight),
        .gains = {daylight.r, daylight.g, daylight.b},
        .normaliser = spread_normaliser(state.params.histogram_size)};
    const awb_distance_lane_sums lanes = accumulate(inputs);
    // Folds the four lanes of a channel as the narrow path does. The weight sum needs no folding,
    // as it was added up cell by cell.
    const auto total = [](const i32(&sum)[lane_count]) {
        return lanes_total(int_lanes{sum[0], sum[1], sum[2], sum[3]});
    };
    return {{total(lanes.dist_sum[0]), total(lanes.dist_sum[1]), total(lanes.dist_sum[2])},
            lanes.weight_sum};
}

}  // namespace

awb_batch awb_compute_weight_by_distance_to_locus(const awb_white_map& map,
                                                  const awb_batch& r_per_g,
                                                  const awb_batch& b_per_g,
                                                  const awb_locus_starts& starts) {
    const std::span<const awb_cct_segment> sections = map.sections();
    awb_batch nearest{};  // squared distances

    // A resolved cell takes its distance from the end where its walk would stop, and does not hold
    // up the others. Bit i of a mask stands for cell i of the batch.
    const auto codes = [&](size_t set) {
        return wrap_to<i32>(awb_locus_codes(starts, r_per_g[set], b_per_g[set]));
    };
    static_assert(awb_batch_sets == 4);
    // Each set yields four codes packed in one 32-bit word, so byte i of the register belongs to
    // cell i of the batch.
    const __m128i bytes = _mm_setr_epi32(codes(0), codes(1), codes(2), codes(3));
    // Gathers the top bit of each byte, which is set in the resolved codes.
    const auto resolved_cells = wrap_to<u32>(_mm_movemask_epi8(bytes));
    // Resolved codes are above all others.
    const size_t first_section = smallest_byte(bytes);

    if (resolved_cells != 0) {
        // The bare resolved bit stands for the warm end; a resolved code with further bits set
        // stands for the cold end.
        const u32 at_warm_end = wrap_to<u32>(_mm_movemask_epi8(_mm_cmpeq_epi8(
            bytes, _mm_set1_epi8(static_cast<char>(awb_locus_table::resolved_bit)))));
        for (size_t set = 0; set < awb_batch_sets; ++set) {
            const auto squared_distance = [&](const awb_cct_segment& section) {
                const float_lanes dx = r_per_g[set] - section.locus_point.x;
                const float_lanes dy = b_per_g[set] - section.locus_point.y;
                return dx * dx + dy * dy;
            };
            // Unresolved cells get the distance to the cold end here for now, which the walk below
            // replaces.
            nearest[set] = cells_of_set(at_warm_end, set) ? squared_distance(sections.front())
                                                          : squared_distance(sections.back());
        }
    }

    // When every cell is resolved, the smallest code is itself a resolved one and no walk is
    // needed.
    if (first_section < awb_locus_table::resolved_bit) {
        const awb_batch walked =
            awb_walk_locus_in_lanes(sections.subspan(std::min(first_section, sections.size() - 1)),
                                    r_per_g, b_per_g, resolved_cells);
        for (size_t set = 0; set < awb_batch_sets; ++set)
            nearest[set] = cells_of_set(resolved_cells, set) ? nearest[set] : walked[set];
    }

    const float reach = map.locus_reference_distance;
    awb_batch weights;
    for (size_t set = 0; set < awb_batch_sets; ++set)
        weights[set] = lanes_max(reach - lanes_sqrt(nearest[set]), float_lanes{}) / reach;
    return weights;
}

namespace {

awb_distance_sums in_four_lanes(const awb_state& state) {
    const awb_candidates& candidates = state.candidates;
    const float normaliser = spread_normaliser(state.params.histogram_size);
    const rgb_gains daylight = state.gains_5500k;
    const bool weighs_greyness = are_known(daylight);

    awb_channels<int_lanes> sums;
    float weight_sum = 0;
    // Whole batches are read, so the levels must be stored up to a multiple of 16: with 18
    // candidates the second batch reads 14 black cells after the last two.
    for (size_t first = 0; first < candidates.count(); first += awb_batch_cells) {
        std::array<level_lanes, awb_batch_sets> levels;
        awb_batch r_per_g;
        awb_batch b_per_g;
        for (size_t set = 0; set < awb_batch_sets; ++set) {
            levels[set] = load_levels(candidates.levels.subspan(first + set * lane_count));
            // Multiplying by the reciprocal can differ from a direct division in the last bit, and
            // the wide path does the same. A black cell gives 0 times infinity, so its
            // chromaticity is NaN.
            const float_lanes per_green = 1 / levels[set].g;
            r_per_g[set] = levels[set].r * per_green;
            b_per_g[set] = levels[set].b * per_green;
        }
        // The black that fills up the last batch makes its walk start at the warm end.
        const awb_batch closeness = awb_compute_weight_by_distance_to_locus(
            state.white_map, r_per_g, b_per_g, state.locus_starts);

        for (size_t set = 0; set < awb_batch_sets; ++set) {
            const level_lanes& level = levels[set];
            float_lanes weight = closeness[set];
            if (weighs_greyness) weight *= greyness(level, daylight, normaliser);
            const int_lanes is_candidate = level.g > 0;  // black fills up the last batch
            // Clears the NaN of black cells before it can reach the integer sums or spoil
            // `weight_sum` for good.
            weight = is_candidate ? weight : float_lanes{};

            // Each cell is truncated before it is added: two cells of 10 at weight 0.55 add 5
            // each, so 10 and not 11. A negative greyness makes the weight negative, and such a
            // cell lowers the sums.
            sums.r += lanes_trunc(level.r * weight);
            sums.g += lanes_trunc(level.g * weight);
            sums.b += lanes_trunc(level.b * weight);
            // Float addition depends on its order, so the lanes are added one by one in cell
            // order, as in the eight-lane version.
            for (size_t lane = 0; lane < lane_count; ++lane) weight_sum += weight[lane];
        }
    }
    return {{lanes_total(sums.r), lanes_total(sums.g), lanes_total(sums.b)}, weight_sum};
}

}  // namespace

awb_distance_sums awb_dist_gw_accumulate(const awb_state& state, wide_isa isa) {
    if (!has_locus(state)) return {};
    switch (isa) {
        case wide_isa::none:
            return in_four_lanes(state);
        case wide_isa::avx:
            return in_eight_lanes(state, awb_dist_gw_accumulate_avx);
        case wide_isa::avx2:
            return in_eight_lanes(state, awb_dist_gw_accumulate_avx2);
    }
    // Reached only with a value that is none of the enumerators above.
    return in_four_lanes(state);
}

}  // namespace zeq
