// Runs on hand-made frames: the modes, the history, colour appearance, flash and faces.
#include <random>

#include "awb/appearance.h"
#include "awb/modes.h"
#include "fsa/faces.h"
#include "tests/awb/fixture.h"

namespace zeq::test {
namespace {

// Feeds hand-painted grids through the library and compares the white point that comes out with
// points worked out on the straight map, where 5000 K is red 88 and blue 64 at green 128. A
// balancer carries the request, the shot and the library's state from one run to the next, so the
// order of runs inside a test matters: earlier frames set up the history or the ambient light that
// later ones are judged against. Numbered records expose intermediate results. Some tests call one
// step directly, or recompute it in plain arithmetic.
TEST(AwbRun, StartsAtTheInitialTemperatureAndRampsInTheDistance) {
    balancer awb;
    const oq_zeq_awb_results start = *awb.lib.run_without_frame(awb.wanted).awb;
    EXPECT_TRUE(is_near({start.final_r_per_g, start.final_b_per_g}, on_locus(4500)));
    EXPECT_EQ(start.cct, 4500u);
    EXPECT_EQ(start.distance_from_convergence, 0.4f);

    awb.fill(cell_at(5500));
    const oq_zeq_awb_results first = awb.run();
    // One frame of 5500 K after the start at 4500 K gives their mean; the second frame already
    // leaves the start behind.
    EXPECT_TRUE(is_near(accurate_white(first), on_locus(5000)));
    EXPECT_EQ(first.distance_from_convergence, 0.4f);
    EXPECT_TRUE(is_near(accurate_white(awb.run()), on_locus(5500)));
    // The distance ramps down with the frames although the colour has stood still since frame 2:
    // 0.4 at frame 1, 0.2 at frame 6 and 0 at frame 11, which is 0.04 a frame.
    EXPECT_NEAR(awb.run(4).distance_from_convergence, 0.2, 1e-6);
    const oq_zeq_awb_results settled = awb.run(5);
    EXPECT_EQ(settled.distance_from_convergence, 0);
    EXPECT_EQ(settled.cct, 5500u);

    EXPECT_EQ(awb.record(81), (std::vector{settled.accurate_r_per_g, settled.accurate_b_per_g,
                                           settled.accurate_r_per_g, settled.accurate_b_per_g}));
    EXPECT_EQ(awb.record(100).size(), 68u);
    // Twelve matches the runs so far: one without a frame, then 1 + 1 + 4 + 5 with one.
    EXPECT_EQ(awb.record<i32>(101), std::vector{12});
    EXPECT_EQ(awb_run(nullptr, &awb.state(), {}), oq_status_bad_argument);
}

TEST(AwbModes, ARangeBindsTheEstimateAndGivesItsMiddleInTheDark) {
    balancer awb;
    awb.wanted.awb.mode = oq_zeq_awb_mode_preset_10;  // from 5000 K, which ends segment 2
    // A range takes in whole segments. The one that ends at 5000 K starts at 4000 K, so an
    // estimate of 2500 K moves up only that far, while record 90 keeps the range's own limits.
    // Below, 3100 K likewise lets 9000 K come down only to 4000 K.
    EXPECT_TRUE(is_near(awb.see(cell_at(2500), 3), on_locus(4000)));
    EXPECT_EQ(awb.record<u32>(90), (std::vector{5000u, 12000u}));
    awb.wanted.awb.mode = oq_zeq_awb_mode_preset_5;  // up to 3100 K, in segment 1
    EXPECT_TRUE(is_near(awb.see(cell_at(9000)), on_locus(4000)));
    EXPECT_TRUE(is_near(awb.see(black), on_locus(2500)));
    EXPECT_EQ(awb.record<u32>(92), std::vector{2u});

    const oq_zeq_cct_range from_3000_k{3000, std::numeric_limits<u32>::max()};
    awb.wanted.awb.mode = oq_zeq_awb_mode_manual_cct_range;
    // The request holds just the address, so the range has to outlive the runs that use it.
    awb.wanted.awb.manual_cct_range = &from_3000_k;
    // With an open upper limit the dark answer is not halfway between the two numbers: 10500 K is
    // the middle of the map's last segment, 10000 to 11000 K.
    EXPECT_TRUE(is_near(awb.see(black), on_locus(10500)));
}

TEST(AwbModes, AManualPointTakesTheFirstUsableCellOrFallsBack) {
    balancer awb;
    awb.wanted.awb.frame_use = oq_zeq_frame_use_still;
    awb.wanted.awb.mode = oq_zeq_awb_mode_manual_white_point;
    // No coordinate is set yet, and the result is then exactly (1, 1), with no record 92.
    EXPECT_TRUE(is_near(accurate_white(awb.run()), {1, 1}, 0));
    EXPECT_TRUE(awb.record<u32>(92).empty());

    // Coordinates span 8192 across the grid, so {4096, 2048} is column 10, row 5. From there the
    // row is clipped, (10, 6) has too little red, and (11, 6) gives 200 / 100 and 10 / 100.
    // Columns 0 to 9 of row 6 hold usable grey, so the result also shows that each row is searched
    // from the point's own column.
    awb.grid().fill(10, 5, 20, 6, sim::cell_of(90, 90, 90, 200));
    awb.grid()(10, 6) = sim::cell_of(3, 90, 90);
    awb.grid()(11, 6) = sim::cell_of(200, 100, 10);
    const std::pair<oq_coordinate_point, polygon_point> cases[] = {
        {{4096, 2048}, {2, 0.1f}},
        {{8192, 8192}, on_locus(5000)},
        {{-1, 2048}, on_locus(5000)},
        {{std::numeric_limits<i32>::max(), 0}, on_locus(5000)}};
    // The points on or beyond the edge must come out at 5000 K, the colour of the rest of the
    // frame; the largest i32 also tests the scaling to cells for overflow.
    for (const auto& [point, white] : cases) {
        awb.wanted.awb.manual_white_coordinate = &point;
        EXPECT_TRUE(is_near(accurate_white(awb.run()), white)) << point.x;
    }

    // A negative gain lets black pass the threshold, but black has no colour.
    awb.grid()(10, 6) = black;
    awb.shot.applied.ae->exposures[0].parameters.analog_gain = -20;
    const oq_coordinate_point start{4096, 2048};
    awb.wanted.awb.manual_white_coordinate = &start;
    EXPECT_TRUE(is_near(accurate_white(awb.run()), {2, 0.1f}));
}

TEST(AwbModes, AWhitePointOutsideARangeMovesOntoItsNearerEnd) {
    balancer awb;
    // The direct call below dereferences the handle's frame and uses the white map in its state,
    // so a run has to come first.
    awb.run();
    const auto shifted = [&](float cct) {
        return awb_wp_cct_range_shift(*awb.lib.handle()->frame, awb.state().white_map, {4000, 6250},
                                      on_locus(cct, 5));
    };
    // The shift keeps the 5 levels of offset from the locus and changes only the temperature. It
    // stops at the exact limit, even at 6250 K, which lies inside a segment.
    EXPECT_TRUE(is_near(shifted(3300), on_locus(4000, 5)));
    EXPECT_TRUE(is_near(shifted(5100), on_locus(5100, 5)));
    EXPECT_TRUE(is_near(shifted(7500), on_locus(6250, 5)));
}

TEST(AwbStabilization, HoldsThroughFramesThatSayNothing) {
    balancer awb;
    awb.run(20);
    // The first colour lies 20 levels off the locus, beyond the 12 of the outer region; the second
    // has no light and the third is clipped. Forty frames of each would pull the result away from
    // 5000 K if they entered the history.
    for (const oq_zeq_rgbs_cell& cell :
         {cell_at(8000, -20), black, sim::cell_of(255, 255, 255, 255)})
        EXPECT_TRUE(is_near(awb.see(cell, 40), on_locus(5000)));
    EXPECT_EQ(awb.record(126), std::vector{-0.01f});

    awb.wanted.awb.mode = oq_zeq_awb_mode_manual_cct_range;  // without a range, but not automatic
    // Outside the automatic mode the same colour does count. It keeps its 8000 K and is pulled in
    // to the edge of the inner region, 2 levels off the locus.
    EXPECT_TRUE(is_near(awb.see(cell_at(8000, -20), 20), on_locus(8000, -2), truncation_error));
}

TEST(AwbStabilization, AStillOrANewModeIgnoresTheHistory) {
    balancer awb;
    awb.run(40);
    awb.wanted.awb.frame_use = oq_zeq_frame_use_still;
    EXPECT_TRUE(is_near(awb.see(cell_at(5500)), on_locus(5500)));
    // Black falls to 5000 K and not to the 5500 K of the still just before it.
    EXPECT_TRUE(is_near(awb.see(black), on_locus(5000)));

    awb.wanted.awb.frame_use = oq_zeq_frame_use_preview;
    awb.wanted.awb.mode = oq_zeq_awb_mode_preset_1;
    // One frame is enough to reach 6500 K, since the change of mode drops the 5000 K gathered in
    // the other one.
    EXPECT_TRUE(is_near(awb.see(cell_at(6500)), on_locus(6500)));
}

TEST(AwbStabilization, EachFrameUseHasItsWindowAndTheDistanceShowsTheLag) {
    sim::camera_module data = straight_module();
    sim::awb_record& tuned = *data.tuning->awb;
    tuned.window_video_q8 = 128;
    tuned.convergence_low_q8 = 0;
    // 16 / 256 equals 8 / 128, the change in either ratio over 1000 K.
    tuned.convergence_high_q8 = 16;  // 1000 K on this map
    for (const auto& [use, samples] :
         {std::pair{oq_zeq_frame_use_preview, 31}, {oq_zeq_frame_use_video, 16}}) {
        balancer awb(data);
        awb.wanted.awb.frame_use = use;
        awb.see(cell_at(5250), 40);
        awb.fill(cell_at(5750));
        const oq_zeq_awb_results result = awb.run(6);
        // Six frames of the new colour cover five steps out of 29 for preview and out of 14 for
        // video. The white point is then near 5336 K or 5429 K, and the remaining 414 K or 321 K
        // gives a distance of about 0.41 or 0.32.
        const float progress = 5.0f / to_float(samples - 2);
        EXPECT_TRUE(is_near(accurate_white(result), on_locus(5250 + 500 * progress)));
        EXPECT_NEAR(result.distance_from_convergence, 0.5f * (1 - progress), 1e-3);
    }

    tuned.window_video_q8 = tuned.window_preview_q8 = tuned.window_other_q8 = 0;
    // With every window at 0 even the first frame stands alone, without the initial 4500 K mixed
    // in.
    EXPECT_TRUE(is_near(balancer(data).see(cell_at(7000)), on_locus(7000)));
}

TEST(AwbAppearance, StrengthFollowsIlluminanceAndTemperature) {
    const awb_appearance_entry table[] = {
        {.cct = 3000, .target = {2, 0.5f}, .lux_high = 300, .lux_low = 100, .strength_high = 80},
        {.cct = 5000,
         .target = {1, 1},
         .lux_high = 100,
         .strength_high = 100,
         .strength_low = 100}};
    // A factor is s + (1 - s) / target, so strength 0 shifts fully and 100 not at all. Between two
    // entries all fields are interpolated: 4000 K gives target (1.5, 0.75), strengths 50 to 90 and
    // a band of 50 to 200 lux, in which 125 lux is halfway, so s is 0.7. Temperatures beyond the
    // table use its end entries, and 4,000,000,000 lux would not fit a signed 32-bit integer.
    const std::tuple<u32, u32, polygon_point> cases[] = {
        {2000, 0, {0.5f, 2}},
        {3000, 200, {0.4f + 0.6f * 0.5f, 0.4f + 0.6f * 2}},
        {3000, 4'000'000'000, {0.8f + 0.2f * 0.5f, 0.8f + 0.2f * 2}},
        {4000, 125, {0.7f + 0.3f / 1.5f, 0.7f + 0.3f / 0.75f}},
        {9000, 0, {1, 1}}};
    for (const auto& [cct, lux, factors] : cases)
        EXPECT_TRUE(
            is_near(awb_color_modeling_shift(table, cct, lux, {1, 1}, identity_3x3), factors));
    const matrix_3x3 negative_red{-1, 0, 0, 0, 1, 0, 0, 0, 1};
    // A negative red has no usable reciprocal, so its factor ends at 20, while blue keeps 1 / 0.5
    // = 2.
    EXPECT_TRUE(is_near(awb_color_modeling_shift(table, 0, 0, {1, 1}, negative_red), {20, 2}));
}

TEST(AwbAppearance, ShiftsOnlyTheFinalWhitePoint) {
    sim::camera_module data = straight_module();
    data.tuning->awb->appearance = {{.cct = 2000, .target = {2048, 512}},
                                    {.cct = 9000, .target = {2048, 512}}};
    balancer awb(data);
    const oq_zeq_awb_results result = awb.run(2);
    EXPECT_TRUE(is_near(accurate_white(result), on_locus(5000)));
    // The targets are Q10, so 2048 and 512 are 2 and 0.5. At strength 0 the final ratios are the
    // accurate ones times 0.5 and 2, which this undoes.
    EXPECT_TRUE(is_near({2 * result.final_r_per_g, result.final_b_per_g / 2}, on_locus(5000)));
    EXPECT_EQ(awb.record(29), std::vector(identity_3x3.begin(), identity_3x3.end()));
}

// A square that reaches `reach` from `centre`, clockwise.
std::vector<oq_cmc_chromaticity> diamond(polygon_point centre, float reach) {
    return {to_q10({centre.x - reach, centre.y}), to_q10({centre.x, centre.y + reach}),
            to_q10({centre.x + reach, centre.y}), to_q10({centre.x, centre.y - reach})};
}

sim::flash_color flash_at(float cct) {
    // Along the locus red and blue change by equal amounts, so a reach of 4 levels allows 2 in
    // each, or 250 K: a flash at 7000 K covers 6750 to 7250 K.
    return {to_q10(on_locus(cct)), diamond(on_locus(cct), 4.0f / 128)};
}

// Settles on 4000 K, then sees one frame with flash that is as bright in a shorter time.
polygon_point flash_result(balancer& awb, const oq_zeq_rgbs_cell& cell, i32 time_us) {
    // A new exposure also drops the flash left from an earlier call, so these five frames renew
    // the ambient reference.
    awb.shot.applied.ae = sim::fixed_exposure(10000);
    EXPECT_TRUE(is_near(awb.see(cell_at(4000), 5), on_locus(4000)));
    awb.shot.applied.ae = sim::fixed_exposure(time_us);
    awb.shot.applied.ae->flashes = {{oq_zeq_flash_status_pre, 100}};
    return awb.see(cell);
}

TEST(AwbFlash, MixesAmbientAndFlashByTheirShareOfTheLight) {
    sim::camera_module data = straight_module();
    data.cmc.emplace().flash_chromaticity = flash_at(7000);
    // The factors are 1.5 and 3.5, a band for the light per unit of time relative to the ambient
    // frame. At equal brightness that is 10000 / time: 8000 us gives 1.25, all ambient; 1000 us
    // gives 10, all flash; 4000 us gives 2.5, halfway.
    data.tuning->awb->flash_factor_a_q8 = 384;
    data.tuning->awb->flash_factor_b_q8 = 896;
    balancer awb(data);
    EXPECT_TRUE(is_near(flash_result(awb, cell_at(7125), 8000), on_locus(4000)));
    EXPECT_TRUE(is_near(flash_result(awb, cell_at(7125), 1000), on_locus(7125), truncation_error));
    // The flash cannot be that warm.
    EXPECT_TRUE(is_near(flash_result(awb, cell_at(5000), 4000), on_locus((6750 + 4000) / 2),
                        truncation_error));
    EXPECT_EQ(awb.record(45), std::vector{0.5f});
    // Exposure time and green sum of the ambient frame, then of the flash frame; 400 is the 20 by
    // 20 cells.
    EXPECT_EQ(awb.record(84), (std::vector<float>{10000, 400 * 128, 4000, 400 * 128}));
    EXPECT_TRUE(is_near(awb.point_record(47), on_locus(5000), truncation_error));
    EXPECT_TRUE(is_near(awb.point_record(83), on_locus(4000)));
    // Clipped cells measure nothing, so the characterised flash colour stands in.
    EXPECT_TRUE(is_near(flash_result(awb, sim::cell_of(128, 128, 128, 255), 1000), on_locus(7000)));

    // A grid of another size cannot be compared with the ambient one. The sums would give (900 /
    // 400) / (30000 / 10000) = 0.75, all ambient and 4000 K, but the frame's own colour is
    // expected.
    awb.shot.exposures = sim::uniform_frame(30, 30, cell_at(7125)).exposures;
    awb.shot.applied.ae->exposures[0].parameters.exposure_time_us = 30000;
    EXPECT_TRUE(is_near(accurate_white(awb.run()), on_locus(7125), truncation_error));
}

TEST(AwbFlash, AFlashFrameOverridesAManualWhitePoint) {
    sim::camera_module data = straight_module();
    data.cmc.emplace().flash_chromaticity = flash_at(7000);
    balancer awb(data);
    awb.shot.applied.ae = sim::fixed_exposure(10000);
    awb.see(cell_at(4000), 5);
    const oq_coordinate_point corner{0, 0};
    awb.wanted.awb.mode = oq_zeq_awb_mode_manual_white_point;
    awb.wanted.awb.manual_white_coordinate = &corner;
    awb.shot.applied.ae = sim::fixed_exposure(1000);
    awb.shot.applied.ae->flashes = {{oq_zeq_flash_status_main, 100}};
    // Moved onto the region of the flash, which reaches down to 6750 K on the locus.
    EXPECT_TRUE(is_near(awb.see(cell_at(5000)), on_locus(6750), truncation_error));
    awb.shot.applied.ae->flashes.clear();
    // With the flash gone the manual point rules again and reads cell (0, 0), with nothing left of
    // the 6750 K before.
    EXPECT_TRUE(is_near(awb.see(cell_at(5000)), on_locus(5000)));
}

TEST(AwbFlash, APresetKeepsTheFlashColourInItsRange) {
    balancer awb;
    awb.wanted.awb.mode = oq_zeq_awb_mode_preset_4;  // up to 5500 K, in the segment up to 6000 K
    EXPECT_TRUE(
        is_near(flash_result(awb, cell_at(8000, 1), 1000), on_locus(6000, 1), truncation_error));
    // The temperature and the offset are bound separately: 9 levels off the locus become 2, the
    // edge of the inner region, while the offset of 1 above is kept.
    EXPECT_TRUE(is_near(flash_result(awb, cell_at(8000, 9), 1000), on_locus(6000, 2)));
    EXPECT_TRUE(
        is_near(flash_result(awb, cell_at(5500, -9), 1000), on_locus(5500, -2), truncation_error));
    EXPECT_TRUE(
        is_near(flash_result(awb, cell_at(5500, 1), 1000), on_locus(5500, 1), truncation_error));
}

TEST(AwbFlash, TheFlashModeMixesTheFirstTwoEmittersForTheAmbientLight) {
    sim::camera_module data = straight_module();
    data.cmc.emplace().flash_emitters = {flash_at(7000), flash_at(3000), flash_at(5000)};
    balancer awb(data);
    awb.wanted.awb.mode = oq_zeq_awb_mode_flash;
    // No earlier result is applied yet, so there is no ambient light to match and the first
    // emitter gives the white point.
    EXPECT_TRUE(is_near(accurate_white(awb.run()), on_locus(7000)));
    const polygon_point ambient = on_locus(5000);
    awb.shot.applied.awb = {ambient.x, ambient.y, ambient.x, ambient.y, 5000, 0};
    // 5000 K is the even mix of the emitters at 7000 K and 3000 K.
    EXPECT_TRUE(is_near(accurate_white(awb.run()), on_locus(5000)));
    // A NaN in the applied result must not reach the new one.
    awb.shot.applied.awb->final_r_per_g = NAN;
    EXPECT_TRUE(is_finite(accurate_white(awb.run())));

    // A flash white point with either ratio at 1 counts as not characterised, and so does one
    // with a ratio of 0, which no light has.
    sim::camera_module half_known = straight_module();
    half_known.cmc.emplace().flash_chromaticity = {to_q10({1, 1.2f}), diamond({1, 1.2f}, 0.1f)};
    sim::camera_module without_red = straight_module();
    without_red.cmc.emplace().flash_chromaticity = {to_q10({0, 1.2f}), diamond({1, 1.2f}, 0.1f)};
    sim::camera_module black_emitter = straight_module();
    black_emitter.cmc.emplace().flash_emitters = {{{}, diamond({1, 1.2f}, 0.1f)}};
    for (const sim::camera_module& unknown :
         {straight_module(), half_known, without_red, black_emitter}) {
        balancer unknown_flash(unknown);
        unknown_flash.wanted.awb.mode = oq_zeq_awb_mode_flash;
        // An unknown flash turns the mode into a range from 5500 to 6500 K. Its lower end lies in
        // the segment from 5000 K, which is where 2500 K ends up.
        EXPECT_TRUE(is_near(unknown_flash.see(cell_at(2500), 3), on_locus(5000)));
        EXPECT_EQ(unknown_flash.record<u32>(90), (std::vector{5500u, 6500u}));
    }
}

// Under 5000 K the gamut is a diamond whose right corner is at red 140 and blue 64, at green 128.
struct AwbSkin : testing::Test {
    static sim::camera_module module() {
        sim::camera_module data = straight_module();
        // The gamut is relative to the white point: 140 / 88 times the 88 / 128 of 5000 K is 140 /
        // 128.
        data.tuning->awb->skin_gamut = diamond({140.0f / 88 - 0.125f, 1}, 0.125f);
        // In levels the band runs from 8 (16 / 256) to 40 (80 / 256): skin up to 8 levels outside
        // the gamut is corrected fully, from 40 on not at all.
        data.tuning->awb->skin_factor_b_q8 = 16;
        data.tuning->awb->skin_factor_a_q8 = 80;
        return data;
    }

    void start_frame() {
        // A still leaves out the history, so each frame shows its own correction in full.
        awb.wanted.awb.frame_use = oq_zeq_frame_use_still;
        awb.shot = sim::uniform_frame(32, 32, cell_at(5000));
        awb.shot.id = ++frame_id * 2;
    }

    // On the diagonal. It lies outside the white map, so it does not sway the estimate itself.
    void add_face(const oq_zeq_rgbs_cell& skin, i32 first_cell, i32 cells = 8) {
        awb.grid().fill(first_cell, first_cell, first_cell + cells, first_cell + cells, skin);
        oq_zeq_face& face = awb.shot.faces.emplace_back();
        // Coordinates span 8192 over 32 cells, so a cell is 256 wide.
        face.left = face.top = 256 * first_cell;
        face.right = face.bottom = 256 * (first_cell + cells);
    }

    // Red is given for green 128 but stored at half that level, so it has to be even to stay
    // exact.
    static oq_zeq_rgbs_cell skin_with(u8 red) { return sim::cell_of(red / 2, 64, 32); }

    polygon_point with_face(u8 red, i32 cells = 8) {
        start_frame();
        add_face(skin_with(red), 8, cells);
        return accurate_white(awb.run());
    }

    balancer awb{module()};
    u64 frame_id = 0;
    const polygon_point white = on_locus(5000);
};

TEST_F(AwbSkin, SkinOutsideTheGamutScalesTheWhitePoint) {
    EXPECT_TRUE(is_near(with_face(130), white));
    EXPECT_TRUE(is_near(awb.point_record(157), {130.0f / 128, 0.5f}));
    EXPECT_EQ(awb.record<i32>(158), (std::vector{8, 8, 16, 16}));

    // The skin is 6 levels outside, within the 8, so the white point is scaled by the whole way
    // back to 140.
    EXPECT_TRUE(is_near(with_face(146), {white.x * 146 / 140, white.y}, 1e-3f));
    EXPECT_TRUE(is_near(awb.point_record(94), white));
    // Halfway through the band of distances, so half the way to the gamut.
    EXPECT_TRUE(is_near(with_face(164), {white.x * 164 / 152, white.y}, 1e-3f));
    EXPECT_TRUE(is_near(with_face(180), white));
}

TEST_F(AwbSkin, AnInvertedBandOfDistancesGivesWayToAFixedOne) {
    awb.state().params.skin_factor_a = 0.6f;
    awb.state().params.skin_factor_b = 0.7f;
    EXPECT_TRUE(is_near(with_face(164), {white.x * 164 / 140, white.y}, 1e-3f));
    // The fixed band runs from 0.2 to 0.4. Red 164 is 24 / 128 = 0.19 away and is corrected fully,
    // 180 is 0.31 away and gets 0.4375, and 192 is 0.41 away and gets nothing.
    const float strength = 1 - 5 * (40.0f / 128 - 0.2f);
    EXPECT_TRUE(is_near(with_face(180), {white.x * 180 / (180 - strength * 40), white.y}, 1e-3f));
    EXPECT_TRUE(is_near(with_face(192), white));
}

TEST_F(AwbSkin, TheFirstOfTheLargestAndMostSkinLikeFacesDecides) {
    // An equal face does not displace the first; a larger one does, and so does one of equal size
    // whose skin lies inside the gamut. Size does not help a face that cannot be measured.
    const std::tuple<oq_zeq_rgbs_cell, i32, bool> second_faces[] = {
        {skin_with(146), 8, false},
        {skin_with(146), 10, true},
        {skin_with(130), 8, true},
        {sim::cell_of(130, 128, 64), 10, false}};  // too bright to be measured
    for (const auto& [skin, cells, wins] : second_faces) {
        start_frame();
        add_face(skin_with(146), 0);
        add_face(skin, 16, cells);
        awb.run();
        EXPECT_EQ(awb.record<i32>(158).at(0), wins ? 16 : 0) << +skin.avg_r << " " << cells;
    }
}

TEST_F(AwbSkin, CellsWithDetailHardlyCount) {
    for (const auto& [detailed_left, red] : {std::pair{8, 146.0f}, {12, 142.0f}}) {
        start_frame();
        add_face(skin_with(142), 8);
        awb.grid().fill(12, 8, 16, 16, skin_with(146));
        sim::grid<i32>& responses = awb.shot.exposures[0].response_1;
        std::ranges::fill(responses.cells, 0);
        // One half of the face is red 142, the other 146. A response of 10000 cuts a cell's weight
        // to almost nothing, so the measure is the colour of the half without detail.
        responses.fill(detailed_left, 8, detailed_left + 4, 16, 10000);
        awb.run();
        EXPECT_TRUE(is_near(awb.point_record(156), {red / 128, 0.5f}));
    }
}

// A face eleven cells wide, of noisy skin with patches of detail, on a plain model of the measure.
TEST_F(AwbSkin, TheMeasureOfANoisyFaceEqualsAPlainModel) {
    start_frame();
    add_face(skin_with(146), 8, 11);
    std::minstd_rand random(3);
    for (i32 y = 8; y < 19; ++y) {
        for (i32 x = 8; x < 19; ++x) {
            awb.grid()(x, y) =
                sim::cell_of(wrap_to<u8>(60 + random() % 20), wrap_to<u8>(56 + random() % 16),
                             wrap_to<u8>(28 + random() % 8));
        }
    }
    sim::grid<i32>& responses = awb.shot.exposures[0].response_1;
    // Responses of 0, 700 and 1400 give weights of 1, 1 / 700 and 1 / 1400.
    for (i32& response : responses.cells) response = wrap_to<i32>(random() % 3) * 700;
    awb.run();

    const awb_state& state = awb.state();
    const fsa_frame* const frame = awb.lib.handle()->frame;
    const fsa_face_list faces = fsa_analyze_faces(frame);
    ASSERT_EQ(faces.size(), 1u);
    const fsa_face_analysis& face = faces[0];
    const polygon& gamut = *state.skin.skin_polygon;
    polygon_point centre;
    for (i32 i = 0; i < gamut.count; ++i) centre = centre + gamut.vertices[wrap_to<size_t>(i)];
    centre = centre / to_float(gamut.count);
    const auto [left, top, right, bottom] = face.face_rect;
    // The centre is cut to whole cells: a face from 8 to 19 has its middle at 13.5 but is weighted
    // around 13.
    const polygon_point disc_centre{std::trunc((to_float(left) + to_float(right)) * 0.5f),
                                    std::trunc((to_float(top) + to_float(bottom)) * 0.5f)};
    // A quarter of the diagonal, about 3.9 for eleven cells. The weight is 1 up to there and would
    // reach 0 at twice that; the farthest cell, 7.1 away, still gets about 0.18.
    const float radius =
        std::sqrt(to_float((right - left) * (right - left) + (bottom - top) * (bottom - top))) *
        0.25f;
    const float reach = state.params.skin_factor_a;
    // Both limits apply to the sum of three channels and are exclusive, so a cell exactly on one
    // is left out.
    const i32 low = trunc_to<i32>(state.params.skin_factor_c * 3 * 256);
    const i32 high = trunc_to<i32>(state.params.skin_factor_d * 3 * 256);
    double red = 0;
    double green = 0;
    double blue = 0;
    for (i32 y = top; y < bottom; ++y) {
        for (i32 x = left; x < right; ++x) {
            const oq_zeq_rgbs_cell& cell = awb.grid()(x, y);
            const i32 r = cell.avg_r;
            const i32 g = (cell.avg_gr + cell.avg_gb) / 2;
            const i32 b = cell.avg_b;
            if (face.mask(x, y) != 1 || r + g + b <= low || r + g + b >= high || g == 0) continue;
            const float beyond = distance_between({to_float(x), to_float(y)}, disc_centre) - radius;
            const float centred = beyond <= 0 ? 1 : 1 - beyond / radius;
            const i32 response = responses(x, y);
            const float smooth = response >= 1 ? 1 / to_float(response) : 1;
            const float distance =
                distance_between({to_float(r) / to_float(g), to_float(b) / to_float(g)}, centre);
            const float likeness = distance < reach ? 1 - distance / reach : 0;
            const double weight = centred * smooth * likeness;
            red += r * weight;
            green += g * weight;
            blue += b * weight;
        }
    }
    ASSERT_GT(green, 0);
    const std::vector<float> measured = awb.record(156);
    // The match is exact, so the model has to keep the cuts to integers, the float weights and the
    // double sums as they are.
    EXPECT_EQ(measured, (std::vector{to_float(red / green), to_float(blue / green)}));
}

TEST_F(AwbSkin, SmallOrNoFacesChangeNothing) {
    // A face of five cells is too small to be measured and leaves no record at all, whereas a
    // frame without faces writes -1000 for both ratios.
    EXPECT_TRUE(is_near(with_face(146, 5), white));
    EXPECT_TRUE(awb.record<i32>(158).empty());
    EXPECT_TRUE(awb.record(156).empty());
    awb.shot.faces.clear();
    awb.run();
    EXPECT_TRUE(is_near(awb.point_record(156), {-1000, -1000}));
}

}  // namespace
}  // namespace zeq::test
