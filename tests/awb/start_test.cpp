// What creation makes of the tuning and the characterisation.
#include "awb/boundary_correction.h"
#include "tests/awb/fixture.h"
#include "tests/support/allocations.h"

namespace zeq::test {
namespace {

// Reads one four-byte word of record 79; Word decides how its bits are taken. The 388 bytes make
// 97 words, so word 96, the highest asked for below, ends exactly at the end.
template <class Word>
Word parameter(const balancer& awb, size_t index) {
    const std::vector<u8> bytes = awb.record<u8>(79);
    EXPECT_EQ(bytes.size(), 388u);
    byte_reader reader{bytes};
    reader.take(4 * index);
    return read_value<Word>(reader);
}

// Changes some tuning fields and checks where and in which unit they come out. The -64 in Q8 shows
// as -64 / 256 = -0.25 in word 35, and preset range 7 fills words 83 and 84 in the order given.
TEST(AwbParameters, TheNoteShowsTheTuningWordByWord) {
    sim::camera_module data = straight_module();
    sim::awb_record& tuned = *data.tuning->awb;
    tuned.segment_count = 5;
    tuned.white_map_margin_q8 = 512;
    tuned.crop_bottom = 3;
    tuned.window_video_q8 = 128;
    tuned.spare_value_35_q8 = -64;
    // This 5 does not get through, as the parameters hold 10. Nor do the three skin_gamut corners:
    // the table of gamut points stays empty.
    tuned.level_high = 5;
    tuned.skin_gamut = {{1, 2}, {3, 4}, {5, 6}};
    tuned.tail_flags = 0;
    tuned.lux_cct_ranges = {{0, 2000, 9000}, {10, 2000, 9000}};
    tuned.preset_ranges[7] = {1234, 4321};
    const balancer awb(data);

    const std::pair<size_t, u32> integers[] = {
        {0, 2},  {3, 10}, {4, 256},   {15, 3},    {28, 8},    {45, 4},    {59, 0}, {60, 3},
        {65, 0}, {68, 2}, {83, 1234}, {84, 4321}, {85, 1800}, {91, 5500}, {92, 2}, {93, 16384}};
    for (const auto& [word, value] : integers) EXPECT_EQ(parameter<u32>(awb, word), value) << word;
    const std::pair<size_t, float> floats[] = {
        {10, 1.6f},   {25, 1}, {26, 0.5f},         {35, -0.25f},          {36, 1.45f},
        {43, 0.125f}, {51, 5}, {61, 333 / 256.0f}, {94, 3932 / 65536.0f}, {96, 0.025f}};
    for (const auto& [word, value] : floats) EXPECT_EQ(parameter<float>(awb, word), value) << word;
    EXPECT_EQ(awb.state().params.level_high, 10);
    EXPECT_TRUE(awb.state().tables.skin_gamut_points.empty());
}

// Record 99 is a single number, 1 here for a usable map and 0 for the unusable tunings further
// down.
TEST(AwbParameters, AnOldRevisionKeepsTheDefaultsButGivesItsMap) {
    sim::camera_module data = straight_module();
    data.tuning->awb->tuning_revision = 1;
    const balancer awb(data);
    EXPECT_EQ(awb.state().white_map.sections().size(), 28u);
    EXPECT_EQ(awb.record<i32>(99), std::vector{1});
}

// Just one of the three overrides survives: the histogram size goes from 16 back to 256 and
// hold_min_samples from 99 down to 8.
TEST(AwbParameters, AnOverrideYieldsToTheTailAndIsKeptSafe) {
    const balancer awb;
    const awb_params overrides{.initial_cct = 3000, .histogram_size = 16, .hold_min_samples = 99};
    const awb_params params = awb_init_params(awb.lib.handle()->tuning, &overrides);
    EXPECT_EQ(params.initial_cct, 3000u);
    EXPECT_EQ(params.histogram_size, 256u);
    EXPECT_EQ(params.hold_min_samples, 8);
}

TEST(AwbWhiteMap, CrossSectionsAreEquallySpacedFromWarmToCold) {
    sim::camera_module data = straight_module();
    data.tuning->awb->white_map_margin_q8 = 384;
    // Neither uneven nor repeated items may show.
    data.tuning->awb->restriction_maps[0].items = {map_item(11000), map_item(3500), map_item(2000),
                                                   map_item(2000)};
    const balancer awb(data);
    const awb_white_map& map = awb.state().white_map;
    ASSERT_TRUE(map.white_map_valid);
    for (i32 i = 0; i < 10; ++i) {
        const i32 cct = 2000 + 1000 * i;
        EXPECT_EQ(map.section(i).cct, cct);
        EXPECT_TRUE(is_near(map.section(i).locus_point, on_locus(to_float(cct))));
        EXPECT_TRUE(is_near(map.section(i).outer_hi, on_locus(to_float(cct), 12)));
    }
    EXPECT_NEAR(map.locus_reference_distance, distance_between(on_locus(4000), on_locus(7000)),
                1e-5);
    // The margin of 384 is 1.5 in Q8. It multiplies the upper bound by 1.5, 992 to 1488, and the
    // lower one by 0.5, 224 to 112.
    EXPECT_EQ(map.bounds.max_r_per_g_q10, 992 * 3 / 2);
    EXPECT_EQ(map.bounds.min_b_per_g_q10, 224 / 2);

    // A border belongs to the warmer segment, so 3000 K is still in 0 and 3001 K is in 1.
    EXPECT_EQ(awb_cct_to_segment(map, 3000), 0);
    EXPECT_EQ(awb_cct_to_segment(map, 3001), 1);
    EXPECT_EQ(awb_cct_to_segment(map, 50000), 8);
    const awb_segment_position inside = awb_sensor_rgb_to_cct_segment(map, on_locus(5250, 9));
    EXPECT_EQ(inside.segment, 3);
    // The fraction counts from the cold end. Segment 3 spans 5000 K to 6000 K, so 5250 K gives
    // (6000 - 5250) / 1000 = 0.75, whatever the offset of 9 from the locus.
    EXPECT_NEAR(inside.fraction, 0.75, 1e-4);
    EXPECT_EQ(inside.cct, 5250);
    EXPECT_EQ(awb_sensor_rgb_to_cct_segment(map, on_locus(1000)).cct, 2000);
    EXPECT_EQ(awb_sensor_rgb_to_cct_segment(map, on_locus(12000)).segment, 8);
    // A segment stands for its middle, here between 10000 K and 11000 K. Ten cross-sections make
    // nine segments, so number 9 has no value.
    EXPECT_TRUE(is_near(awb_cct_segment_to_sensor_rgb(map, 8).value(), on_locus(10500)));
    EXPECT_FALSE(awb_cct_segment_to_sensor_rgb(map, 9));
}

// A corner on an axis, where no light lies.
sim::awb_map_item without_blue(u16 cct) {
    sim::awb_map_item item = map_item(cct);
    item.outer_lo.b_per_g = 0;
    return item;
}

// The first group has to be usable. The cases have no group, one item, two equal items, two items
// built from 5000 alone, and a first group with a corner on an axis, which the good second group
// does not make up for.
TEST(AwbWhiteMap, AnUnusableTuningGivesNone) {
    const sim::awb_map_item point{5000};
    const std::vector<sim::awb_map_group> unusable[] = {
        {},
        {{0, {map_item(5000)}}},
        {{0, {map_item(5000), map_item(5000)}}},
        {{0, {point, point}}},
        {{0, {map_item(11000), without_blue(2000)}}, {100, {map_item(11000), map_item(2000)}}}};
    for (const auto& groups : unusable) {
        sim::camera_module data = straight_module();
        data.tuning->awb->restriction_maps = groups;
        balancer awb(data);
        EXPECT_EQ(awb.record<i32>(99), std::vector{0});
        const oq_zeq_awb_results* start = awb.lib.run_without_frame(awb.wanted).awb;
        EXPECT_EQ(start->cct, 5500u);
        EXPECT_TRUE(is_near(accurate_white(*start), {1, 1}, 0));
        // With no map to hold it in, a light 30 away from the locus is taken as it is; the usual
        // outer edge lies 12 away.
        EXPECT_TRUE(is_near(awb.see(cell_at(4000, 30)), on_locus(4000, 30)));
    }
}

// Group 0 of the straight module stays good, so bad groups after it are dropped without spoiling
// the map. Later ones close up: the group for 200 lands at index 1.
TEST(AwbWhiteMap, AGroupWithTooFewItemsOrACornerOnAnAxisIsLeftOut) {
    sim::camera_module data = straight_module();
    data.tuning->awb->restriction_maps.push_back({100, {map_item(5000)}});
    data.tuning->awb->restriction_maps.push_back({150, {without_blue(11000), map_item(2000)}});
    data.tuning->awb->restriction_maps.push_back({200, {map_item(11000), map_item(2000)}});
    const balancer awb(data);
    EXPECT_EQ(awb.state().white_map.map_group_count, 2);
    EXPECT_EQ(awb.state().white_map.map_group_lux[1], 200);
}

// From 12 at 2000 K to 26 at 5500 K a straight edge passes 12 + 14 * 2000 / 3500 = 20 at 4000 K,
// which section 2 keeps. At 5000 K it would pass 24 and so cut the corner off. The sections on
// both sides of the corner, 3 and 4, are therefore pushed out to the full 26, while the middle
// edge remains at 6.
TEST(AwbBoundaryCorrection, ACornerBetweenCrossSectionsIsNotCutOff) {
    sim::camera_module data = straight_module();
    sim::awb_map_item corner = map_item(5500);
    corner.outer_hi = to_q10(on_locus(5500, 26));
    corner.outer_lo = to_q10(on_locus(5500, -26));
    data.tuning->awb->restriction_maps[0].items = {map_item(11000), corner, map_item(2000)};
    const balancer awb(data);

    const awb_white_map& map = awb.state().white_map;
    for (const i32 beside_corner : {3, 4}) {
        const float cct = to_float(map.section(beside_corner).cct);
        EXPECT_TRUE(is_near(map.section(beside_corner).outer_hi, on_locus(cct, 26)));
        EXPECT_TRUE(is_near(map.section(beside_corner).outer_lo, on_locus(cct, -26)));
        EXPECT_TRUE(is_near(map.section(beside_corner).middle_hi, on_locus(cct, 6)));
    }
    EXPECT_TRUE(is_near(map.section(2).outer_hi, on_locus(4000, 20)));

    // No point of a horizontal cross line can be solved for.
    std::array<awb_cct_segment, 4> sections{};
    for (size_t i = 0; i < sections.size(); ++i) {
        const float y = 0.1f * to_float(i);
        sections[i].inner_lo = {0.4f, y};
        sections[i].inner_hi = sections[i].outer_hi = {0.5f, y};
    }
    std::array<trec_awb_map_item, 2> items{};
    items[0].outer_hi = items[0].inner_hi = {900, 150};
    awb_white_map_boundary_correction(sections, items, {0, 0, 0}, awb_map_boundaries.back());
    EXPECT_TRUE(is_near(sections[1].outer_hi, {0.5f, 0.1f}, 0));
}

// The corner of section 1 is checked. In the first two cases it moves to the level of items[1],
// 512 + 32 = 544 and 512 - 32 = 480. The third and fourth take 640 from items[2], and the last
// three leave it at 512.
TEST(AwbBoundaryCorrection, TheTuningVerticesAroundDecideWhichOneIsPassed) {
    // The boundary is level at 512. Halfway to the next cross-section, the end items lie so far
    // outside it; the start item lies at 640.
    const std::array<i32, 4> cases[] = {{0, 32, 0, 544},   {32, -32, 32, 480},  {32, 0, -32, 640},
                                        {32, -32, 0, 640}, {32, -32, -32, 512}, {0, -32, 32, 512},
                                        {-32, 8, 32, 512}};
    for (const auto& [before, here, after, expected] : cases) {
        std::array<awb_cct_segment, 4> sections{};
        for (size_t i = 0; i < sections.size(); ++i) {
            const float x = 1 - 0.25f * to_float(i);
            sections[i].inner_lo = {x, 0.25f};
            sections[i].inner_hi = sections[i].outer_hi = {x, 0.5f};
        }
        std::array<trec_awb_map_item, 4> items{};
        items[3].outer_hi = {896, wrap_to<u16>(512 + before)};
        items[2].outer_hi = {800, 640};
        items[1].outer_hi = {640, wrap_to<u16>(512 + here)};
        items[0].outer_hi = {384, wrap_to<u16>(512 + after)};
        items[2].inner_hi.r_per_g = 160;  // so the locus is level too
        awb_white_map_boundary_correction(sections, items, {3, 1, 0}, awb_map_boundaries.back());
        EXPECT_TRUE(is_near(sections[1].outer_hi, {0.75f, from_fixed<10>(expected)}))
            << before << " " << here << " " << after;
    }
}

// Gains are the inverse of the white, scaled until the smallest is 1. A white of 512 and 2048 is
// 0.5 and 2 in Q10, giving 2, 1 and 0.5, then 4, 2 and 1. Daylight is warmer than both lights
// there, so the nearer one is used without extrapolation.
TEST(AwbGains, DaylightLiesBetweenItsNeighboursOrAtTheNearestLight) {
    const auto gains_of = [](const std::vector<std::pair<float, oq_cmc_chromaticity>>& lights) {
        std::vector<oq_cmc_light_source> entries;
        for (const auto& [cct, white] : lights) {
            const sim::cie_xy xy = sim::black_body_xy(cct);
            entries.push_back({round_to<u16>(65536 * xy.x), round_to<u16>(65536 * xy.y),
                               white.r_per_g, white.b_per_g});
        }
        return daylight_gains_of(entries);
    };
    const rgb_gains nearest = gains_of({{9000, {100, 100}}, {7000, {512, 2048}}});
    EXPECT_EQ((std::array{nearest.r, nearest.g, nearest.b}), (std::array{4.0f, 2.0f, 1.0f}));
    // Three quarters of the way from 7000 K to 5000 K.
    const rgb_gains between = gains_of({{9000, {1, 1}}, {7000, {212, 512}}, {5000, {612, 512}}});
    // 212 + 0.75 * (612 - 212) = 512, or 0.5 in Q10, hence a red gain of 2. The 9000 K light must
    // not enter.
    EXPECT_NEAR(between.r, 2, 0.03);
    EXPECT_FALSE(are_known(gains_of({{7000, {512, 512}}})));
    EXPECT_FALSE(are_known(gains_of({{9000, {512, 512}}, {7000, {0, 512}}})));
}

// Lets 0, 1 and 2 allocations succeed before one is refused. Without the first there is no state
// and creation returns null. The next two are optional: the state must still run two frames and
// find the white at 5000 K.
TEST(AwbCreation, RunsWithoutEitherFilter) {
    balancer awb;
    oq_zeq_handle& handle = *awb.lib.handle();
    ASSERT_EQ(awb.lib.set_statistics(awb.shot), oq_status_ok);
    for (size_t successes = 0; successes < 3; ++successes) {
        fail_allocation_after(successes);
        awb_state* const state = awb_init(handle.tuning, handle.fsa, nullptr, 80, 60, nullptr);
        ASSERT_TRUE(end_allocation_failure());
        ASSERT_EQ(state == nullptr, successes == 0);
        if (state == nullptr) continue;
        for (int frame = 0; frame < 2; ++frame) EXPECT_EQ(awb_run(handle.frame, state, {}), 0u);
        EXPECT_TRUE(is_near(accurate_white(state->results), on_locus(5000)));
        awb_deinit(state);
    }
}

}  // namespace
}  // namespace zeq::test
