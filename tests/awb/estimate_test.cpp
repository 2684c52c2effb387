// One frame's own estimate: the candidates, the initial white point and the restriction maps.
#include <random>
#include <set>
#include <vector>

#include "awb/distance_weight.h"
#include "awb/locus_walk.h"
#include "fsa/cache.h"
#include "tests/awb/fixture.h"
#include "tests/support/wide_isa.h"

namespace zeq::test {
namespace {

// Not a whole number of sets of lanes.
void fill_with_random_colors(balancer& awb) {
    // The 2623 cells leave three over in sets of four lanes and seven in sets of eight, so the
    // tail of the last batch is always partly filled.
    awb.shot = sim::uniform_frame(61, 43, black);
    std::minstd_rand random(7);
    for (oq_zeq_rgbs_cell& cell : awb.grid().cells) {
        const u32 green = 8 + wrap_to<u32>(random() % 240);
        // Each call draws anew, 25 to 99 percent of green, rounded down: green 200 gives 50 to
        // 198. Red and blue thus stay below green. The braces below evaluate left to right, so the
        // order of the draws is fixed and the seed gives the same picture every time.
        const auto other = [&] { return wrap_to<u8>(green * (25 + random() % 75) / 100); };
        cell = {wrap_to<u8>(green), other(), other(), wrap_to<u8>(green), 0};
    }
}

// The span is larger than the list, and entries past count() do not belong to the current frame.
// The result views the state, so the next run changes what it shows.
std::span<const polygon_point> candidates_of(const awb_state& state) {
    return state.candidates.chromaticity_cells.first(state.candidates.count());
}

TEST(AwbCandidates, AreUnclippedLitAndStrictlyWithinTheBounds) {
    // The cases come in pairs on either side of a limit: saturation 3 against 4, level 4 against
    // 3, r/g 1.99 against 2.00, b/g 0.10 against 0.09. Gain raises the dark limit, so 9 fails at
    // gain 16, but not without end: 33 still passes at gain 1e30.
    const std::tuple<oq_zeq_rgbs_cell, float, bool> cases[] = {
        {sim::cell_of(50, 100, 50, 3), 1, true}, {sim::cell_of(50, 100, 50, 4), 1, false},
        {sim::cell_of(4, 4, 4), 1, true},        {sim::cell_of(3, 3, 3), 1, false},
        {sim::cell_of(9, 9, 9), 16, false},      {sim::cell_of(33, 33, 33), 1e30f, true},
        {sim::cell_of(199, 100, 50), 1, true},   {sim::cell_of(200, 100, 50), 1, false},
        {sim::cell_of(50, 100, 10), 1, true},    {sim::cell_of(50, 100, 9), 1, false}};
    balancer awb(sim::camera_module{});
    for (const auto& [cell, gain, accepted] : cases) {
        awb.shot.applied.ae->exposures[0].parameters.analog_gain = gain;
        awb.see(cell);
        // All cells of the frame are alike, so the count is all 400 or nothing. The unary plus
        // prints the u8 as a number instead of a character.
        EXPECT_EQ(awb.state().candidates.count(), accepted ? 400u : 0u) << +cell.avg_r;
    }
}

TEST(AwbCandidates, TheCropLeavesOutTheMarginsOrEverything) {
    // The grid is 20 by 20: 20 - 1 - 3 columns and 20 - 2 rows leave 16 * 18. A right margin of 21
    // is wider than the grid and has to give an empty list, not a width that wraps around to
    // something huge.
    for (const auto& [right, count] : {std::pair<u16, size_t>{3, 16 * 18}, {21, 0}}) {
        sim::camera_module data = straight_module();
        data.tuning->awb->crop_left = 1;
        data.tuning->awb->crop_top = 2;
        data.tuning->awb->crop_right = right;
        balancer awb(data);
        awb.run();
        EXPECT_EQ(awb.state().candidates.count(), count);
    }
}

TEST(AwbCandidates, DistanceSumsEqualAPlainModel) {
    balancer awb(sim::standard_module());
    fill_with_random_colors(awb);
    awb.run();
    const awb_state& state = awb.state();
    const rgb_gains gains = state.gains_5500k;
    const auto sections = state.white_map.sections();
    const float reach = state.white_map.locus_reference_distance;

    // Whole numbers, because each candidate's share is truncated before it is added. The integer
    // sums then do not depend on the order in which lanes are added up.
    std::array<i32, 3> sums{};
    for (size_t i = 0; i < state.candidates.count(); ++i) {
        const awb_channels<u32> level = unpacked(state.candidates.levels[i]);
        const std::array levels{to_float(level.r), to_float(level.g), to_float(level.b)};
        // The result is compared exactly, so constants such as 0.3333f and the order of the
        // operations are part of the model. A tidier 1.0f / 3 could move a product across a whole
        // number and change a sum by one.
        const float r = gains.r * levels[0], g = gains.g * levels[1], b = gains.b * levels[2];
        const float mean = (r + g + b) * 0.3333f;
        const float spread =
            (r - mean) * (r - mean) + (g - mean) * (g - mean) + (b - mean) * (b - mean);
        const auto squared = [&](size_t k) {
            const polygon_point step = candidates_of(state)[i] - sections[k].locus_point;
            return step.x * step.x + step.y * step.y;
        };
        // The walk goes on while the next section is at least as near, ties included, and stops at
        // the first one nearer than its successor. That is the first minimum from the warm end,
        // which need not be the nearest section of the whole locus.
        size_t k = 0;
        while (k + 1 < sections.size() && squared(k) >= squared(k + 1)) ++k;
        // Three factors multiply: lowest over highest balanced channel, closeness of the channels
        // to their mean, and a linear fall from 1 on the section's locus point to 0 at the reach.
        // A perfectly grey candidate at half the reach weighs 0.5.
        const float weight = std::min({r, g, b}) / std::max({r, g, b}) *
                             (1 - std::sqrt(spread * (1.0f / 43689))) *
                             (std::max(reach - std::sqrt(squared(k)), 0.0f) / reach);
        // Truncation happens for each candidate: level 100 with weight 0.337 adds 33. Adding up
        // the fractions first would give a larger total.
        for (size_t c = 0; c < 3; ++c) sums[c] += trunc_to<i32>(levels[c] * weight);
    }
    const awb_channels<i32> actual = state.candidates.sums.dist_sum;
    // Keeps the comparison below from passing on sums that are all zero or nearly so.
    EXPECT_GT(sums[1], 10000);
    EXPECT_EQ((std::array{actual.r, actual.g, actual.b}), sums);
    EXPECT_TRUE(is_polygon_valid(awb_chromaticity_hull(awb.state().candidates)));
}

// Batches of points that lie close together, around the candidate bounds, or each just beside a
// corner of the locus table's tiles.
struct points_around_tiles {
    explicit points_around_tiles(const awb_state& state) {
        // The bounds are ratios in Q10, so 1024 stands for 1.0.
        const awb_candidate_bounds& bounds = state.white_map.bounds;
        low = {to_float(bounds.min_r_per_g_q10) / 1024, to_float(bounds.min_b_per_g_q10) / 1024};
        high = {to_float(bounds.max_r_per_g_q10) / 1024, to_float(bounds.max_b_per_g_q10) / 1024};
    }

    // r/g and b/g.
    std::pair<awb_batch, awb_batch> next(bool at_corner) {
        awb_batch r_per_g;
        awb_batch b_per_g;
        // The centre is drawn even for a corner batch, which makes no use of it. Removing that
        // draw would change all the points that follow from the seed.
        const polygon_point centre{low.x + share(random) * (high.x - low.x),
                                   low.y + share(random) * (high.y - low.y)};
        for (size_t set = 0; set < awb_batch_sets; ++set) {
            for (size_t lane = 0; lane < lane_count; ++lane) {
                // In a corner batch every lane picks its own corner, so one set mixes points from
                // far apart tiles. In the other kind all lanes stay within 0.01 of one centre.
                r_per_g[set][lane] =
                    at_corner ? beside_corner(low.x, high.x) : centre.x + jitter(random);
                b_per_g[set][lane] =
                    at_corner ? beside_corner(low.y, high.y) : centre.y + jitter(random);
            }
        }
        return {r_per_g, b_per_g};
    }

    // Gives the float directly above or below a tile border, where rounding decides which tile a
    // point falls in. Tile 0 yields `from` and tile tiles_per_side yields `to`, so the outer
    // borders of the table are covered as well. The 10 and -10 only give nextafter a direction.
    float beside_corner(float from, float to) {
        const auto side = to_float(awb_locus_table::tiles_per_side);
        const float corner = from + (to - from) * to_float(tile(random)) / side;
        return std::nextafter(corner, (random() & 1) != 0 ? 10.0f : -10.0f);
    }

    polygon_point low;
    polygon_point high;
    std::minstd_rand random{11};
    // Reaches 5 percent of the range past the bounds at either side, so that points outside the
    // table's area occur too.
    std::uniform_real_distribution<float> share{-0.05f, 1.05f};
    std::uniform_real_distribution<float> jitter{-0.01f, 0.01f};
    // Both ends are included, as a side of n tiles has n + 1 borders.
    std::uniform_int_distribution<i32> tile{0, awb_locus_table::tiles_per_side};
};

// A table that starts every walk at the warm end and lets it run to the cold one.
struct walks_from_the_warm_end {
    // The low byte of an entry holds the section to start from, here 0, and the high byte the last
    // section a walk may need. The resolved bit stays clear, so no lane skips its walk.
    static constexpr u16 full_walk = u16{awb_locus_table::to_the_end} << 8;
    // All entries are equal, so it does not matter which one a point selects, and the origin and
    // scale below can be arbitrary. The vector has to be declared before `starts`, whose
    // initializer uses it.
    std::vector<u16> tiles = std::vector<u16>(awb_locus_table::tile_count + 1, full_walk);
    awb_locus_starts starts{.origin = {}, .tiles_per_unit = {1, 1}, .tiles = tiles};
};

TEST(AwbLocusWalk, StartingFromTheTableGivesTheSameWeightsAsFromTheWarmEnd) {
    balancer awb(sim::standard_module());
    const awb_state& state = awb.state();
    const auto sections = state.white_map.sections();
    points_around_tiles points(state);
    const walks_from_the_warm_end full_walks;
    size_t resolved = 0;
    size_t beyond_reach = 0;  // resolved at the warm end, where their walk would not stop
    for (size_t batch = 0; batch < 20000; ++batch) {
        const auto [r_per_g, b_per_g] = points.next(batch % 2 == 1);
        std::array<u32, awb_batch_sets> codes{};
        for (size_t set = 0; set < awb_batch_sets; ++set) {
            // One byte for each of the four lanes. The top bit marks a lane whose section is
            // settled without a walk, so codes of 0x80008005 count as two resolved lanes.
            codes[set] = awb_locus_codes(state.locus_starts, r_per_g[set], b_per_g[set]);
            resolved += wrap_to<size_t>(std::popcount(codes[set] & 0x80808080u));
        }
        const awb_batch from_table = awb_compute_weight_by_distance_to_locus(
            state.white_map, r_per_g, b_per_g, state.locus_starts);
        const awb_batch from_warm_end = awb_compute_weight_by_distance_to_locus(
            state.white_map, r_per_g, b_per_g, full_walks.starts);
        for (size_t set = 0; set < awb_batch_sets; ++set) {
            for (size_t lane = 0; lane < lane_count; ++lane) {
                // Comparing the bits is stricter than comparing floats: it tells -0 from 0 and
                // accepts equal NaNs.
                ASSERT_EQ(std::bit_cast<u32>(from_table[set][lane]),
                          std::bit_cast<u32>(from_warm_end[set][lane]))
                    << r_per_g[set][lane] << ", " << b_per_g[set][lane];
                const polygon_point point{r_per_g[set][lane], b_per_g[set][lane]};
                const auto squared = [&](size_t k) {
                    const polygon_point step = point - sections[k].locus_point;
                    return step.x * step.x + step.y * step.y;
                };
                // The whole byte is compared, so this holds only for lanes resolved at section 0,
                // not for those resolved at a later one.
                const bool at_warm_end =
                    (codes[set] >> (8 * lane) & 0xff) == awb_locus_table::resolved_bit;
                // If section 0 is nearer than section 1, the full walk stops there too and both
                // tables agree by themselves. The remaining points are those for which the full
                // walk would move on.
                if (!at_warm_end || squared(0) < squared(1)) continue;
                ++beyond_reach;
                // Settling such a point at the wrong section is harmless only because its weight
                // is zero from either section. A nonzero weight here would mean that the table
                // resolves points which still need their walk.
                ASSERT_EQ(std::bit_cast<u32>(from_table[set][lane]), 0u)
                    << point.x << ", " << point.y;
            }
        }
    }
    // Not a proof of speed, but the points beyond either end of the locus, and those beyond
    // reach of it, need no walk.
    EXPECT_GT(resolved, 20000 * awb_batch_cells / 20);
    // At least 2 percent of the points have to take this shortcut, or the zero check above would
    // have been reached too seldom to mean anything.
    EXPECT_GT(beyond_reach, 20000 * awb_batch_cells / 50);
}

// The walk from the warm end stops at the first cross-section nearer than the next.
TEST(AwbLocusWalk, EveryWalkFromATileHasStoppedByTheTablesLastSection) {
    balancer awb(sim::standard_module());
    const awb_state& state = awb.state();
    const awb_locus_starts& starts = state.locus_starts;
    const auto sections = state.white_map.sections();
    points_around_tiles points(state);
    size_t walked = 0;
    size_t bounded = 0;
    for (size_t batch = 0; batch < 20000; ++batch) {
        const auto [r_per_g, b_per_g] = points.next(batch % 2 == 1);
        for (size_t set = 0; set < awb_batch_sets; ++set) {
            // Indices into the table, one per lane, so that the entry itself can be examined
            // rather than the code made from it.
            const int_lanes entries = awb_locus_entries(starts, r_per_g[set], b_per_g[set]);
            for (size_t lane = 0; lane < lane_count; ++lane) {
                const auto entry = wrap_to<size_t>(entries[lane]);
                // A resolved entry starts no walk, so it has no last section to check.
                if ((starts.tiles[entry] & awb_locus_table::resolved_bit) != 0) continue;
                const polygon_point point{r_per_g[set][lane], b_per_g[set][lane]};
                const auto squared = [&](size_t k) {
                    const polygon_point step = point - sections[k].locus_point;
                    return step.x * step.x + step.y * step.y;
                };
                // The reference walk always begins at section 0, whatever start the entry names.
                // Equal distances move it on, as in the weight code's model above.
                size_t stop = 0;
                while (stop + 1 < sections.size() && !(squared(stop) < squared(stop + 1))) ++stop;
                ++walked;
                const auto last = wrap_to<u8>(starts.tiles[entry] >> 8);
                // This value is a marker and not a section index. Comparing it with `stop` would
                // say nothing, so such walks only count towards the total.
                if (last == awb_locus_table::to_the_end) continue;
                ++bounded;
                // The entry's last section is an upper bound. If a point of the tile stopped
                // later, a walk limited by the entry would be cut short and use the wrong section.
                ASSERT_LE(stop, last) << point.x << ", " << point.y;
            }
        }
    }
    // Not a proof of speed, but most walks end before the cold end.
    EXPECT_GT(bounded, walked / 2);
}

// The weights of the AVX file and of the AVX2 file against the plain code's four lanes.
using AwbDistanceWeights = wide_isa_test;
// The prefix is empty, so instance_name alone tells the two instruction sets apart in the test
// names.
INSTANTIATE_TEST_SUITE_P(, AwbDistanceWeights, testing::Values(wide_isa::avx, wide_isa::avx2),
                         instance_name);

// Batches of a few cells each, so that one cell's weight shows in the float sum: near the locus,
// anywhere within the bounds, or anywhere at all, with black filling up the last batch.
TEST_P(AwbDistanceWeights, GiveTheSumsOfThePlainCodeWhateverTheCandidates) {
    balancer awb(sim::standard_module());
    awb_state& state = awb.state();
    const rgb_gains daylight = state.gains_5500k;
    // Every fourth trial replaces the gains by unknown ones. That is a separate case only if the
    // gains are known to begin with.
    ASSERT_TRUE(are_known(daylight));
    // The trials write the candidates straight into the state, with no frame in between, so any
    // combination of levels can be tried, including ones a scan would not list.
    const std::span<u32> levels = state.candidates.levels;
    std::minstd_rand random(3);
    // The upper end is exclusive: level(1, 256) gives 1 to 255, which keeps green from being zero.
    const auto level = [&](u32 from, u32 to) { return wrap_to<u8>(from + random() % (to - from)); };
    for (int trial = 0; trial < 20000; ++trial) {
        const size_t count = 1 + random() % 48;
        // The spread sets how far red and blue range: 40 to 59 percent of green, 40 to 139
        // percent, or any byte at all.
        const u32 spread = trial % 3 == 0 ? 20 : trial % 3 == 1 ? 100 : 256;
        for (size_t cell = 0; cell < round_up(count, awb_batch_cells); ++cell) {
            const u8 green = level(1, 256);
            const auto other = [&] {
                if (spread == 256) return level(0, 256);
                // The cap is needed for the middle spread: green 255 at 139 percent would be 354,
                // which does not fit in a byte.
                return wrap_to<u8>(std::min<u32>(255, u32{green} * level(40, 40 + spread) / 100));
            };
            levels[cell] = cell < count ? packed({other(), green, other()}) : 0;
        }
        // The count is set apart from the levels and has to match them before either accumulation
        // runs.
        state.candidates.chromaticity_cell_count = saturate_to<i32>(count);
        // The spreads repeat every three trials and the gains every four, so within twelve trials
        // every spread meets both known and unknown gains.
        state.gains_5500k = trial % 4 == 3 ? unknown_gains : daylight;

        const awb_distance_sums plain = awb_dist_gw_accumulate(state, wide_isa::none);
        const awb_distance_sums wide = awb_dist_gw_accumulate(state, GetParam());
        // Float addition is not associative, so equal bits require the wide code to add the
        // weights in the same grouping as the plain code, not merely to compute the same weights.
        ASSERT_EQ(std::bit_cast<u32>(wide.weight_sum), std::bit_cast<u32>(plain.weight_sum))
            << trial;
        ASSERT_EQ((std::array{wide.dist_sum.r, wide.dist_sum.g, wide.dist_sum.b}),
                  (std::array{plain.dist_sum.r, plain.dist_sum.g, plain.dist_sum.b}))
            << trial;
    }
}

// What a scan leaves in the state, bit for bit.
struct scanned {
    std::vector<u32> cells;  // three words a candidate
    std::vector<u32> levels;
    std::vector<u32> histograms;
    // Holds values of three types in one list: i32 widened through u32, and double and float by
    // their bits. Equality is then exact, and a NaN equals itself.
    std::vector<u64> sums;

    bool operator==(const scanned&) const = default;
};

scanned scan(const fsa_frame& frame, awb_state& state, wide_isa isa) {
    awb_candidates& candidates = state.candidates;
    {
        // The block limits the chosen instruction set to this one scan. Each scan needs its own
        // choice, as the caller compares two of them on the same state.
        const chosen_isa chosen(*frame.cache->state, isa);
        awb_compute_chromaticities(frame, state);
    }
    scanned out;
    for (const polygon_point& cell : candidates.chromaticity_cells.first(candidates.count()))
        out.cells.insert(out.cells.end(),
                         {std::bit_cast<u32>(cell.x), std::bit_cast<u32>(cell.y), cell.tag});
    // Goes past the last candidate to the end of its batch. The filler has to match as well,
    // because the weight code takes whole batches.
    const auto levels = candidates.levels.first(round_up(candidates.count(), awb_batch_cells));
    out.levels.assign(levels.begin(), levels.end());
    for (const std::span<u32> bins :
         {candidates.histogram.r, candidates.histogram.g, candidates.histogram.b})
        out.histograms.insert(out.histograms.end(), bins.begin(), bins.end());
    const awb_candidate_sums& sums = candidates.sums;
    for (const i32 value :
         {sums.sum.r, sums.sum.g, sums.sum.b, sums.brightest.r, sums.brightest.g, sums.brightest.b})
        out.sums.push_back(wrap_to<u32>(value));
    for (const double value : {sums.power_sum.r, sums.power_sum.g, sums.power_sum.b})
        out.sums.push_back(std::bit_cast<u64>(value));
    // This weight is also set by the scan but is kept with the method results, not among the
    // candidate sums.
    out.sums.push_back(std::bit_cast<u32>(state.method_results.high_order.weight));
    return out;
}

// The scan of the AVX2 file against the plain code's.
using AwbCandidateScan = wide_isa_test;
INSTANTIATE_TEST_SUITE_P(, AwbCandidateScan, testing::Values(wide_isa::avx2), instance_name);

// Every row length from 1 to 29 cells, so that rows end anywhere among eight lanes; margins; runs
// of one colour and noise; clipped, dark and far-off cells; with and without sharpness.
TEST_P(AwbCandidateScan, ListsAndSumsTheCandidatesAsThePlainScanDoes) {
    balancer awb;
    std::minstd_rand random(11);
    // The end is exclusive, so below(9) - 4 further down gives -4 to 4.
    const auto below = [&](u32 end) { return wrap_to<u32>(random() % end); };
    size_t cells = 0;
    size_t listed = 0;
    for (u16 width = 1; width < 30; ++width) {
        for (const bool sharp : {true, false}) {
            const auto height = wrap_to<u16>(1 + below(24));
            awb.shot = sim::uniform_frame(width, height, cell_at(5000));
            oq_zeq_rgbs_cell run = cell_at(2000 + 1000 * static_cast<float>(below(10)));
            for (oq_zeq_rgbs_cell& cell : awb.grid().cells) {
                // A new colour starts at one cell in six on average, from 2000 to 11000 K and up
                // to 15 steps to either side of the locus. The runs in between are long enough to
                // fill whole sets of lanes with cells of the same fate.
                if (below(6) == 0)
                    run = cell_at(2000 + 1000 * static_cast<float>(below(10)),
                                  static_cast<float>(below(30)) - 15);
                cell = run;
                // The sum may wrap, so a red of 2 less 4 becomes 254. That only adds another
                // far-off colour.
                if (below(3) == 0) cell.avg_r = wrap_to<u8>(cell.avg_r + below(9) - 4);
                if (below(9) == 0) cell.saturation = wrap_to<u8>(below(8));
                // Green can come out as 0 here, where r/g and b/g have no finite value. Both scans
                // must still decide alike about the cell.
                if (below(9) == 0) cell.avg_gr = cell.avg_gb = wrap_to<u8>(below(12));
                if (below(40) == 0) cell = sim::cell_of(255, 255, 255);
            }
            // Responses lie between about -2^30 and 2^30, so negative sharpness occurs as often as
            // positive.
            for (i32& response : awb.shot.exposures[0].response_1.cells)
                response = wrap_to<i32>(random()) - (1 << 30);
            if (!sharp) awb.shot.exposures[0].response_1 = {};
            awb_params& params = awb.state().params;
            // Left and right margins can add up to 4, so the narrowest frames may have no columns
            // left to scan.
            params.crop_left = below(3);
            params.crop_right = below(3);
            params.crop_top = below(2);
            awb.run();

            const fsa_frame& frame = *awb.lib.handle()->frame;
            awb_state& state = awb.state();
            // The result is copied out before the second scan, which overwrites the same lists in
            // the state.
            const scanned plain = scan(frame, state, wide_isa::none);
            EXPECT_EQ(scan(frame, state, GetParam()), plain)
                << width << " x " << height << (sharp ? " with" : " without") << " sharpness";
            cells += awb.grid().cells.size();
            listed += plain.cells.size() / 3;
        }
    }
    // Neither all nor none: both the runs of whole sets of lanes and the single cells were taken.
    EXPECT_GT(listed, cells / 3);
    // With too few or too many candidates, the wide scan would seldom meet sets of lanes that are
    // only partly accepted.
    EXPECT_LT(listed, cells * 9 / 10);
}

TEST(AwbCandidates, SharpnessPowersFollowTheOrderAndNeedAFocusGrid) {
    // 300 cells of green 50 and 100 of green 200, each with sharpness 8192.
    const auto green_sum = [](double order) {
        // Each cell adds (green * sharpness) to the power of the order. Order 0 turns every cell
        // into 1, which gives the 400 in the table below.
        return 300 * std::pow(50.0 * 8192, order) + 100 * std::pow(200.0 * 8192, order);
    };
    const std::tuple<u8, bool, double> cases[] = {
        {2, true, green_sum(2)}, {3, true, green_sum(3)}, {0, true, 400}, {2, false, 0}};
    for (const auto& [order, has_focus_grid, expected] : cases) {
        balancer awb(sim::camera_module{});
        awb.state().params.power_order = order;
        awb.shot = sim::uniform_frame(20, 20, sim::cell_of(40, 50, 20), 8192);
        // Twenty columns by five rows make the 100 bright cells and leave 300 of the dark ones.
        awb.grid().fill(0, 0, 20, 5, sim::cell_of(80, 200, 160));
        if (!has_focus_grid) awb.shot.exposures[0].response_1 = {};
        awb.run();
        const awb_candidate_sums& sums = awb.state().candidates.sums;
        EXPECT_DOUBLE_EQ(sums.power_sum.g, expected) << +order;
        // The plain sums and the brightest levels do not depend on sharpness, so they are expected
        // even in the case without a focus grid.
        EXPECT_EQ(sums.sum.g, 300 * 50 + 100 * 200);
        EXPECT_EQ(sums.brightest.g, 200);
    }
}

TEST(AwbCandidates, TheirHullIsBuiltWhenAskedFor) {
    balancer awb;
    // All greens are 128, so each ratio is an exact float, such as 88 / 128 = 0.6875, and the
    // vertices can be compared for equality.
    awb.fill(sim::cell_of(88, 128, 64));
    awb.grid()(3, 1) = sim::cell_of(80, 128, 64);
    awb.grid()(9, 17) = sim::cell_of(96, 128, 64);
    awb.grid()(12, 4) = sim::cell_of(88, 128, 56);
    awb.grid()(0, 19) = sim::cell_of(88, 128, 72);
    awb.run();
    const polygon* const hull = awb_chromaticity_hull(awb.state().candidates);
    ASSERT_TRUE(is_polygon_valid(hull));
    std::vector<std::pair<float, float>> vertices;
    for (const polygon_point& vertex : hull->vertices.first(wrap_to<size_t>(hull->count)))
        vertices.emplace_back(vertex.x, vertex.y);
    // Clockwise from the top: all five colours are candidates, and the middle one is inside.
    EXPECT_EQ(vertices,
              (std::vector<std::pair<float, float>>{
                  {0.6875f, 0.5625f}, {0.75f, 0.5f}, {0.6875f, 0.4375f}, {0.625f, 0.5f}}));

    // A single colour spans no area, so there is no hull. The null also shows that the previous
    // frame's hull is not handed out again.
    awb.see(sim::cell_of(88, 128, 64));
    EXPECT_EQ(awb_chromaticity_hull(awb.state().candidates), nullptr);
}

TEST(AwbInitialWhitePoint, IsTheWeightedMeanOfTheMethods) {
    balancer awb(sim::camera_module{});
    awb.shot = sim::uniform_frame(20, 20, sim::cell_of(40, 50, 20), 8192);
    awb.grid().fill(0, 0, 20, 5, sim::cell_of(80, 200, 160));
    const polygon_point white = accurate_white(awb.run());
    EXPECT_EQ(awb.record<u32>(14), std::vector{0u});

    // The ratios of bright to dark are 2, 4 and 8, so this weight is 0.45 * 14 = 6.3. Its point
    // comes from the channel totals: red 300 * 40 + 100 * 80 = 20000 over green 35000, which is
    // 200 / 350.
    const float grey_world = 0.45f * (80.0f / 40 + 200.0f / 50 + 160.0f / 20);
    // Sharpness scales the weight: 8192 / 16384 halves 6.3 to 3.15.
    const float high_order = grey_world * 8192 / 16384;
    // The 300 dark and 100 bright cells enter as 3 to 1. All cells are equally sharp, so sharpness
    // cancels out of the ratio.
    const auto root_of_squares = [](float dark, float bright) {
        return std::sqrt((3 * dark * dark + bright * bright) / (3 * 50 * 50 + 200 * 200));
    };
    // The first point is the brightest level of each channel, 80 / 200 and 160 / 200. In the
    // third, 60, 125 and 90 lie midway between dark and bright: (40 + 80) / 2 = 60. The weights
    // add up to 16.7, by which the sum is divided.
    const polygon_point sum =
        0.25f * polygon_point{0.4f, 0.8f} + grey_world * polygon_point{200.0f / 350, 220.0f / 350} +
        7 * polygon_point{60.0f / 125, 90.0f / 125} +
        high_order * polygon_point{root_of_squares(40, 80), root_of_squares(20, 160)};
    EXPECT_TRUE(is_near(white, sum / (0.25f + grey_world + 7 + high_order)));
}

TEST(AwbInitialWhitePoint, NoneWithoutCandidatesOrAPositiveWeight) {
    sim::camera_module data = straight_module();
    data.tuning->awb->min_grey_cells = 0;
    balancer awb(data);
    awb.run();
    EXPECT_EQ(awb.record<u32>(92), std::vector{1u});

    // The candidates remain, but the high-order weight follows sharpness, here by a factor of
    // -2^31 / 16384 = -131072. It outweighs the other methods, and a total that is not positive
    // gives no white point.
    std::ranges::fill(awb.shot.exposures[0].response_1.cells, std::numeric_limits<i32>::min());
    awb.run();
    EXPECT_EQ(awb.record<u32>(92), std::vector{0u});

    awb.shot.exposures.clear();
    awb.run();
    EXPECT_EQ(awb.record<u32>(92), std::vector{0u});
}

TEST(AwbSegmentRange, IntersectionsKeepToTheBindingRangeAndTheWindow) {
    sim::camera_module data = straight_module();
    data.tuning->awb->segment_count = 28;  // 5500 K lies in segment 10
    const balancer awb(data);
    // The result stays within the first range and spans at most four segments. Without an overlap
    // it takes the end nearest to the wanted range: {2, 8} and {15, 18} give {5, 8}. An overlap
    // that is too wide is cut to the window nearest to 5500 K: {12, 26} gives {12, 15}. A first
    // range of one segment stays as it is.
    const awb_segment_range cases[][3] = {
        {{2, 8}, {15, 18}, {5, 8}}, {{12, 20}, {0, 3}, {12, 15}},  {{7, 7}, {0, 26}, {7, 7}},
        {{0, 26}, {5, 8}, {5, 8}},  {{12, 26}, {0, 26}, {12, 15}}, {{0, 9}, {0, 26}, {6, 9}},
        {{0, 26}, {0, 26}, {9, 12}}};
    for (const auto& [binding, wanted, expected] : cases) {
        EXPECT_EQ(awb_intersect_cct_segment_ranges(awb.state(), binding, wanted), expected)
            << binding.lo << ".." << binding.hi;
    }
    EXPECT_EQ(awb_reduce_cct(awb.state(), 0, on_locus(8100)), (awb_segment_range{16, 19}));
    EXPECT_EQ(awb_allowed_segments(awb.state(), {}, 0, {1, 1}), (awb_segment_range{9, 12}));
}

TEST(AwbSegmentRange, BrightLightRulesOutWarmColours) {
    sim::camera_module data = straight_module();
    // Each entry is an illuminance with the lowest and highest colour temperature allowed there.
    data.tuning->awb->lux_cct_ranges = {{1000, 2000, 11000}, {2000, 7000, 9000}};
    const balancer awb(data);
    EXPECT_EQ(awb_reduce_cct_lux(awb.state(), 500), (awb_segment_range{0, 8}));
    // Halfway between the entries the limits are halfway too: 4500 to 10000 K. The segments are
    // 1000 K wide from 2000 K up, so these are segments 2 to 7.
    EXPECT_EQ(awb_reduce_cct_lux(awb.state(), 1500), (awb_segment_range{2, 7}));
    // Above the last entry its range of 7000 to 9000 K still holds. The white point at 2500 K
    // would ask for the warm end, but the illuminance is binding.
    EXPECT_EQ(awb_reduce_cct(awb.state(), 9000, on_locus(2500)), (awb_segment_range{4, 6}));
}

// On the straight map a cell's region follows from its place along and across the locus. A cap
// belongs to the maps that have one, but the last slice always counts as outer.
TEST(AwbRestrictionMaps, SortEveryCellByItsPlace) {
    for (const auto& [middle_cap_k, outer_cap_k] :
         {std::pair{250.0f, 500.0f}, {0.0f, 500.0f}, {250.0f, 0.0f}, {0.0f, 0.0f}}) {
        sim::camera_module data = straight_module();
        // The extension is a factor in Q8 that applies to a segment of 1000 K: a cap of 250 K
        // gives 320, or 1.25, and no cap gives 256, or exactly 1.
        data.tuning->awb->middle_extension_q8 = round_to<u16>(256 + 0.256f * middle_cap_k);
        data.tuning->awb->outer_extension_q8 = round_to<u16>(256 + 0.256f * outer_cap_k);
        balancer awb(data);
        fill_with_random_colors(awb);
        // Cells on a line could go either way.
        const auto place_of = [](polygon_point cell) {
            // Inverts on_locus. A cell at (0.5, 0.6875) has 64 * 0.1875 + 52 = 64, so 8000 K, and
            // 64 * 1.1875 - 76 = 0, so it lies on the locus. The first value returned is how far
            // the cell is past 4000 or 8000 K, negative in between.
            const float cct = 125 * (64 * (cell.y - cell.x) + 52);
            return std::pair{std::abs(cct - 6000) - 2000, std::abs(64 * (cell.x + cell.y) - 76)};
        };
        for (oq_zeq_rgbs_cell& cell : awb.grid().cells) {
            const auto [beyond_k, offset] =
                place_of(chromaticity_of(cell.avg_r, cell.avg_gr, cell.avg_b));
            // The caps end at multiples of 250 K and the sides lie at offsets 2, 6 and 12. Cells
            // close to such a value are made black, which keeps them out of the candidates, since
            // rounding would decide their region.
            if (std::abs(std::remainder(beyond_k, 250)) < 1 ||
                std::abs(std::remainder(offset, 2)) < 0.01)
                cell = black;
        }
        awb.run();

        std::array<i32, 3> counts{};
        float total = 0;
        const bool both_caps = middle_cap_k > 0 && outer_cap_k > 0;
        for (const polygon_point cell : candidates_of(awb.state())) {
            const auto [beyond_k, offset] = place_of(cell);
            if (offset > 12 || beyond_k > std::max(middle_cap_k, outer_cap_k)) continue;
            // The box around an outer map without a cap cuts the corners off the middle one's.
            const bool cut_off =
                outer_cap_k == 0 &&
                (cell.x <= on_locus(8000, -12).x || cell.x >= on_locus(4000, 12).x ||
                 cell.y <= on_locus(4000, -12).y || cell.y >= on_locus(8000, 12).y);
            if (cut_off) continue;
            // Past the end of the segments the middle map counts only if both maps have caps. With
            // just one cap that slice is the last one and belongs to the outer region.
            const bool middle_reaches = beyond_k < (both_caps ? middle_cap_k : 0);
            // With caps of 250 and 500 K, a cell 100 K past the end at offset 1 is middle. With
            // only an outer cap the same cell is outer.
            const size_t region = beyond_k < 0 && offset < 2     ? 0
                                  : middle_reaches && offset < 6 ? 1
                                                                 : 2;
            // The tag carries the bits of green as a float. Multiplying it by r/g + b/g + 1 and
            // dividing by 3 restores the mean of the three channels.
            const float level = (cell.x + cell.y + 1) * std::bit_cast<float>(cell.tag) / 3;
            // The region's weight times a ramp from 0.001 at level 10 to 1 at level 100. A middle
            // cell of level 55 adds 0.2 * 0.5005, about 0.1.
            total += std::array{1.0f, 0.2f, 0.08f}[region] *
                     std::clamp(0.001f + 0.999f * (level - 10) / 90, 0.001f, 1.0f);
            ++counts[region];
        }
        const awb_map_evidence found = awb_find_charact_dependent_wp(awb.state(), {}, {2, 5});
        EXPECT_GT(counts[0], 50);
        EXPECT_EQ((std::array{found.counts[0], found.counts[1], found.counts[2]}), counts);
        EXPECT_NEAR(found.weight, total, 0.01);
    }
}

// The cell accumulation as written out step by step: a cross-line table, a walk from its middle,
// and the rules for the slices.
struct plain_map_evidence {
    struct line {
        polygon_point from;
        polygon_point to;

        [[nodiscard]] bool has_on_left(polygon_point p) const {
            // The cross product is positive to the left of the direction of travel: for a line
            // from (0, 0) to (1, 0), a point at (0.5, 0.5) gives 0.5. The small margin makes
            // points on the line count as not left.
            return (to.x - from.x) * (p.y - from.y) - (to.y - from.y) * (p.x - from.x) > 1e-6f;
        }
    };

    struct map {
        std::span<const polygon_point> v;  // without the closing vertex

        [[nodiscard]] size_t n() const { return v.size(); }
        [[nodiscard]] line low(size_t i) const { return {v[i], v[i + 1]}; }
        // The outline runs up one side and back down the other, so this side is read from the end
        // backwards. Edge i then faces low(i) and points the same way: with 10 vertices, v9 to v8
        // faces v0 to v1. A point between the two is left of high and not left of low.
        [[nodiscard]] line high(size_t i) const { return {v[n() - 1 - i], v[n() - 2 - i]}; }
        [[nodiscard]] line cross(size_t i, size_t j) const { return {v[i], v[j]}; }
    };

    // Only a view of the shape's vertices, so it is valid until the maps in the state are built
    // anew.
    static map of(const polygon& shape) {
        return {shape.vertices.first(wrap_to<size_t>(shape.count))};
    }

    // Region 0 inner, 1 middle, 2 outer, 3 none.
    static awb_map_evidence of_state(const awb_state& state) {
        const awb_params& params = state.params;
        const map inner = of(state.restriction_maps.inner_map);
        const map middle = of(state.restriction_maps.middle_map);
        const map outer = of(state.restriction_maps.outer_map);
        // The extension is a float made from Q8, so the small margin tells a real cap from a
        // factor of 1.
        const size_t o = params.outer_extension > 1.00001f ? 1 : 0;
        const size_t m = params.middle_extension > 1.00001f ? 1 : 0;
        const size_t c = o + m;

        std::vector<line> edges;
        // The cross-lines have to go in from one end to the other, as the search for the slice
        // relies on their order: outer cap, middle cap, the ends of the segments, then the caps in
        // reverse.
        if (o != 0) edges.push_back(outer.cross(0, outer.n() - 1));
        if (m != 0) edges.push_back(middle.cross(0, middle.n() - 1));
        // An inner map of 10 vertices has 5 cross-lines. With both caps there are 9, of which this
        // loop adds k = 2 to 6. The index k - m skips the outer map's own cap vertex but not the
        // middle map's, which the outer outline lacks.
        const size_t e_count = inner.n() / 2 + 2 * c;
        for (size_t k = c; k <= e_count - 1 - c; ++k)
            edges.push_back(outer.cross(k - m, outer.n() - 1 - (k - m)));
        if (m != 0) edges.push_back(middle.cross(middle.n() / 2 - 1, middle.n() / 2));
        if (o != 0) edges.push_back(outer.cross(outer.n() / 2 - 1, outer.n() / 2));
        const size_t e = edges.size();

        polygon_point lowest{1e7f, 1e7f};
        polygon_point highest{0, 0};
        for (const polygon_point& vertex : outer.v) {
            lowest = lower_corner(lowest, vertex);
            highest = upper_corner(highest, vertex);
        }

        awb_map_evidence found;
        for (const polygon_point& p : candidates_of(state)) {
            // The box around the outer map comes before any search, and cells on its border are
            // out. It can also exclude cells that a capped middle map would have taken.
            if (!(p.x > lowest.x && p.x < highest.x && p.y > lowest.y && p.y < highest.y)) continue;
            const float green = std::bit_cast<float>(p.tag);
            // Written in this form to round exactly as the code under test does, since the sums
            // are compared without tolerance.
            const float level = ((p.x + p.y) * green + green) * 0.333333f;
            float brightness = params.level_min_weight;
            if (level > params.level_high) {
                brightness = 1;
            } else if (level > params.level_low) {
                brightness = state.restriction_maps.level_ramp_slope * level +
                             state.restriction_maps.level_ramp_offset;
            }

            i64 j = -1;
            for (i64 k = wrap_to<i64>(e / 2) - 1; k >= 0; --k) {
                if (edges[wrap_to<size_t>(k)].has_on_left(p)) {
                    j = k;
                    break;
                }
            }
            // Only a point that is already left of the starting line can lie further up. The walk
            // then goes on until a line no longer has it on the left, and j keeps the last one
            // that had.
            if (j == wrap_to<i64>(e / 2) - 1) {
                for (size_t k = e / 2; k < e && edges[k].has_on_left(p); ++k) j = wrap_to<i64>(k);
            }

            size_t region = 3;
            const auto inside = [&](const map& shape, size_t i) {
                return !shape.low(i).has_on_left(p) && shape.high(i).has_on_left(p);
            };
            const auto u = wrap_to<size_t>(j);
            // Before the first line or past the last one there is no slice.
            if (j < 0 || u + 1 >= e) {
                region = 3;
            } else if (c > 0 && (u == 0 || u + 1 == e - 1)) {
                // The first and last slices hold nothing but the outer map, even when the only cap
                // belongs to the middle one.
                if (inside(outer, u == 0 ? 0 : outer.n() / 2 - 2)) region = 2;
            } else if (c == 2 && (u == 1 || u + 1 == e - 2)) {
                // With two caps, the second slice from either end lies past the inner map, so only
                // middle and outer are tried. Slice indices become segment indices by leaving out
                // the cap that the respective map does not have.
                const size_t im = u - o;
                const size_t io = u - m;
                if (!middle.low(im).has_on_left(p)) {
                    if (middle.high(im).has_on_left(p)) {
                        region = 1;
                    } else if (outer.high(io).has_on_left(p)) {
                        region = 2;
                    }
                } else if (!outer.low(io).has_on_left(p)) {
                    region = 2;
                }
            } else {
                // Converts the slice to a segment of each map: with both caps, slice 3 is segment
                // 1 of the inner map and segment 2 of the other two. The maps are tried from the
                // inside out, first across the high side and then across the low one, so the
                // innermost that holds the point wins.
                const size_t ii = u - c;
                const size_t im = u - o;
                const size_t io = u - m;
                if (!inner.low(ii).has_on_left(p)) {
                    if (inner.high(ii).has_on_left(p)) {
                        region = 0;
                    } else if (middle.high(im).has_on_left(p)) {
                        region = 1;
                    } else if (outer.high(io).has_on_left(p)) {
                        region = 2;
                    }
                } else if (!middle.low(im).has_on_left(p)) {
                    region = 1;
                } else if (!outer.low(io).has_on_left(p)) {
                    region = 2;
                }
            }
            if (region == 3) continue;
            const float w =
                std::array{params.inner_weight, params.middle_weight, params.outer_weight}[region];
            // The products and the order of adding candidates must stay as they are, because the
            // test expects the same floats and not just close ones.
            found.weighted_sum = {found.weighted_sum.x + w * brightness * p.x,
                                  found.weighted_sum.y + w * brightness * p.y};
            found.weight += w * brightness;
            ++found.counts[region];
        }
        return found;
    }
};

TEST(AwbRestrictionMaps, SortingInLanesEqualsAPlainModel) {
    for (const auto& [middle_q8, outer_q8] :
         {std::pair<u16, u16>{320, 448}, {256, 448}, {320, 256}, {256, 256}}) {
        sim::camera_module data = straight_module();
        data.tuning->awb->middle_extension_q8 = middle_q8;
        data.tuning->awb->outer_extension_q8 = outer_q8;
        // A second group with different offsets at 1000 lux makes the blend at 300 lux give bent
        // outlines, so the edges of neighbouring segments differ in direction.
        data.tuning->awb->restriction_maps.push_back(
            {1000, {map_item(11000, 3), map_item(6000, -2), map_item(2000, 1)}});
        balancer awb(data);
        fill_with_random_colors(awb);
        awb.run();
        for (const awb_segment_range range : {awb_segment_range{2, 5}, {0, 8}, {4, 4}}) {
            const awb_lux_blend blend = awb_blend_for_lux(awb.state().white_map, 300);
            // This call has to come first: it builds the restriction maps for the range, and the
            // plain model reads them from the state.
            const awb_map_evidence found = awb_find_charact_dependent_wp(awb.state(), blend, range);
            const awb_map_evidence expected = plain_map_evidence::of_state(awb.state());
            EXPECT_GT(expected.counts[0], 10);
            EXPECT_EQ(found.counts[0], expected.counts[0]) << range.lo << ".." << range.hi;
            EXPECT_EQ(found.counts[1], expected.counts[1]);
            EXPECT_EQ(found.counts[2], expected.counts[2]);
            EXPECT_EQ(found.weight, expected.weight);
            EXPECT_EQ(found.weighted_sum.x, expected.weighted_sum.x);
            EXPECT_EQ(found.weighted_sum.y, expected.weighted_sum.y);
        }
    }
}

TEST(AwbRestrictionMaps, BlendTheGroupsAroundTheIlluminanceAndNoteTheInnerOne) {
    sim::camera_module data = straight_module();
    data.tuning->awb->restriction_maps.push_back({1000, {map_item(11000, 8), map_item(2000, 8)}});
    balancer awb(data);
    // Builds a long outline over all the segments. The second call covers a single segment, and
    // its note must not keep any vertices of the first.
    awb_find_charact_dependent_wp(awb.state(), {}, {0, 8});
    awb_find_charact_dependent_wp(awb.state(), awb_blend_for_lux(awb.state().white_map, 250),
                                  {3, 3});

    const std::vector<float> note = awb.record(89);
    // Room for 21 points of three floats each.
    ASSERT_EQ(note.size(), 63u);
    // At 250 lux the shift of 8 counts for a quarter, so the centre moves from 0 to 2 and the
    // sides from -2 and 2 to 0 and 4. Segment 3 runs from 5000 to 6000 K, and the first vertex is
    // repeated to close the outline.
    const polygon_point expected[] = {on_locus(5000), on_locus(6000), on_locus(6000, 4),
                                      on_locus(5000, 4), on_locus(5000)};
    for (size_t i = 0; i < 21; ++i) {
        EXPECT_TRUE(is_near({note[3 * i], note[3 * i + 1]}, i < 5 ? expected[i] : polygon_point{}));
        // The third float is -1 at the last vertex before the closing one and 0 everywhere else.
        EXPECT_EQ(note[3 * i + 2], i == 3 ? -1 : 0);
    }
}

TEST(AwbRestrictionMaps, DaylightAddsToTheSupport) {
    sim::camera_module data = straight_module();
    data.tuning->awb->support_lux_gain_q8 = 256;
    balancer awb(data);
    std::set<float> bonuses;
    // The picture stays the same while the exposure halves, so each frame implies a scene about
    // twice as bright.
    for (i32 time_us = 20000; time_us > 20; time_us /= 2) {
        awb.shot.applied.ae = sim::fixed_exposure(time_us);
        awb.run();
        const float lux = to_float(awb.record<i32>(91).at(0));
        // Nothing up to 3000 lux, then a linear rise to 0.5 at 7000 lux: 5000 lux gives 0.25.
        const float bonus = std::clamp(0.000125f * (lux - 3000), 0.0f, 0.5f);
        EXPECT_NEAR(awb.record(126).at(0), 16 + bonus, 1e-4) << lux;
        bonuses.insert(bonus);
    }
    EXPECT_GE(bonuses.size(), 3u);  // none, some and all of it
}

TEST(AwbRestrictionMaps, TheLessEvidenceTheCloserTheWhitePointStaysToTheInnerMap) {
    // 64 x 64 candidates, of which `accepted` lie in the outer map and weigh 0.08 each.
    const auto estimate_with = [](i32 accepted) {
        sim::camera_module data = straight_module();
        // Lowered so that these cells exceed it and count with full brightness. Each accepted cell
        // then weighs just the outer map's 0.08.
        data.tuning->awb->level_high = 20;
        balancer awb(data);
        // An offset of -20 is outside even the outer map, whose sides are at 12. These cells shape
        // the initial white point but add nothing to the evidence.
        awb.shot = sim::uniform_frame(64, 64, cell_at(6500, -20));
        awb.grid().fill(0, 0, accepted, 1, cell_at(6500, 10));
        awb.wanted.awb.frame_use = oq_zeq_frame_use_still;
        const polygon_point white = accurate_white(awb.run());
        // The evidence is related to the 4096 candidates: 52 cells give 4.16 * 16 / 4096 =
        // 0.01625. With no accepted cell at all the value is 0.01 and not 0.
        EXPECT_NEAR(awb.record(126).at(0), accepted > 0 ? accepted * 0.08 * 16 / 4096 : 0.01, 1e-4);
        return white;
    };
    // A weight of 4.16 is above 4.096, a thousandth of the candidates, so the estimate at offset
    // 10 is taken unchanged.
    EXPECT_TRUE(is_near(estimate_with(52), on_locus(6500, 10)));
    // A weight of 2.56 lies between 0.8192 and 4.096, a share of 0.53125. The white point moves
    // that far from the inner map's side at 2 towards the estimate at 10, to 6.25.
    EXPECT_TRUE(is_near(estimate_with(32), on_locus(6500, 2 + 8 * (2.56f - 0.8192f) / 3.2768f)));
    // A weight of 0.64 lies between 0.4096 and 0.8192. The initial white point, held to the inner
    // map's side at -2, joins with a share of 0.4375 against 1 for the side at 2, which gives an
    // offset of about 0.78.
    const float initial_share = 1 - (0.64f - 0.4096f) / 0.4096f;
    EXPECT_TRUE(
        is_near(estimate_with(8), on_locus(6500, (2 - 2 * initial_share) / (1 + initial_share))));
    // A weight of 0.4 is below 0.4096, so both sides count equally and 2 and -2 cancel out to the
    // locus itself.
    EXPECT_TRUE(is_near(estimate_with(5), on_locus(6500)));
    // Without evidence only the initial white point is left, held to the side of the inner map
    // nearest to it.
    EXPECT_TRUE(is_near(estimate_with(0), on_locus(6500, -2)));
}

}  // namespace
}  // namespace zeq::test
