// The target brightness of the frame, of faces and of luminance bands, and the way towards it.
#include "ae/convergence.h"
#include "tests/ae/fixture.h"

namespace zeq::test {
namespace {

constexpr u16 smoothed_target_note = 73;

i32 target_for(open_loop& bench, const sim::frame& shot) {
    bench.run(shot);
    return newest(bench.lib, smoothed_target_note);
}

TEST(AeTarget, TheHighlightsSetItWithinTheTunedRange) {
    const struct {
        const char* what;
        sim::frame shot;
        i32 expected;
        oq_zeq_ae_priority_mode priority = oq_zeq_ae_priority_mode_normal;
        i32 total = 10000;
    } cases[] = {
        {"flat: the ceiling", grey_frame(100), 127},
        {"203 x 80 / 200", grey_frame(40, 10, 200), 81},
        {"half clipped: 203 x 150 / (255 + 203)", grey_frame(45, 20, 255), 66},
        {"nearly black: the floor", grey_frame(5), 40},
        {"between the knees", grey_frame(17), 123},
        {"small highlight: the floor", grey_frame(20, 4, 240), 40},
        {"203 x 42 / 240", grey_frame(20, 4, 240), 35, oq_zeq_ae_priority_mode_highlight},
        {"1.3 floors", grey_frame(20, 4, 240), 53, oq_zeq_ae_priority_mode_shadow},
        {"7 lux: three quarters", grey_frame(100), 95, {}, 4'000'000},
        {"55 lux: half way back", grey_frame(100), 111, {}, 550'000},
    };
    for (const auto& [what, shot, expected, priority, total] : cases) {
        open_loop bench;
        bench.input.priority_mode = priority;
        sim::frame exposed = shot;
        exposed.applied.ae = sim::fixed_exposure(total);
        EXPECT_EQ(target_for(bench, exposed), expected) << what;
    }
}

TEST(AeTarget, GlareAndTheTunedOffsetScaleIt) {
    open_loop glaring(
        tuned({.high_lux_high = 3000, .high_lux_low = 2000, .high_lux_factor_q15 = 49152}));
    EXPECT_EQ(target_for(glaring, grey_frame(100)), 191);
    open_loop offset(tuned({.target_ev_offset_q16 = -65536}));
    EXPECT_EQ(target_for(offset, grey_frame(100)), 63);
}

TEST(AeTarget, TheNotesKeepTheLastFiveInARing) {
    open_loop bench(tuned({.filter_depth_factor = 0}));
    for (const int level : {10, 20, 30, 40, 50, 100}) bench.run(grey_frame(saturate_to<u8>(level)));
    EXPECT_EQ(read_record<i32>(bench.lib.notes(), 78), std::vector{0});
    EXPECT_EQ(read_record<u32>(bench.lib.notes(), 75), (std::vector<u32>{100, 20, 30, 40, 50}));

    // The total is that of the frame before: 10,000 x 127 / 50.
    for (const auto& [id, value] :
         {std::pair{62, 203u}, {63, 99}, {145, 100}, {139, 99}, {74, 25400}}) {
        EXPECT_EQ(newest<u32>(bench.lib, saturate_to<u16>(id)), value) << id;
    }
    for (const auto& [id, value] : {std::pair{64, 40.79},
                                    {65, 127.5},
                                    {66, 40.79},
                                    {67, 127.5},
                                    {68, 40.79},
                                    {140, 20.4},
                                    {155, 127.5}}) {
        EXPECT_NEAR(newest<float>(bench.lib, saturate_to<u16>(id)), value, 0.01) << id;
    }
    EXPECT_EQ(newest(bench.lib, 69), 203);
    for (const int id : {70, 142, 154, 72, 153, 71, 73})
        EXPECT_EQ(newest(bench.lib, saturate_to<u16>(id)), 127) << id;
}

TEST(AeTarget, AnEvShiftScalesTheLastUnshiftedTarget) {
    open_loop bench;
    bench.input.frame_use = oq_zeq_frame_use_still;
    bench.run(grey_frame(100));
    for (const auto& [shift, expected] : {std::pair{-1.0f, 63}, {3, 255}, {-9, 2}, {0, 81}}) {
        bench.input.ev_shift = shift;
        EXPECT_EQ(target_for(bench, grey_frame(40, 10, 200)), expected) << shift;
    }
}

TEST(AeTarget, AMeteringRegionIsBroughtBetweenItsLevels) {
    const sim::frame dark_strip = grey_frame(100, 10, 2);    // average 76, target 127
    const sim::frame bright_strip = grey_frame(10, 4, 200);  // average 29, target 40
    const struct {
        const char* what;
        sim::frame shot;
        oq_coordinate_rect window;
        i32 expected;
    } cases[] = {
        {"level 2 to 5.1", dark_strip, {0, 0, 2048, 8192}, 194},
        {"partly outside", dark_strip, {-9000, -9000, 2048, 90000}, 194},
        {"already fits", dark_strip, {4096, 0, 8192, 8192}, 127},
        {"wholly outside", dark_strip, {9000, 0, 12000, 8192}, 127},
        {"inverted", dark_strip, {2048, 0, 0, 8192}, 127},
        {"four columns: level 200 to 229.5", bright_strip, {0, 0, 820, 8192}, 33},
        {"three columns: level 200 to the target", bright_strip, {0, 0, 615, 8192}, 6},
        {"a black spot clips all the rest", grey_frame(100, 10, 0), {0, 0, 615, 8192}, 191},
    };
    for (const auto& [what, shot, window, expected] : cases) {
        open_loop bench;
        bench.input.exposure_window = &window;
        EXPECT_EQ(target_for(bench, shot), expected) << what;
    }

    // A point reaches eight cells each way, and moving it takes effect at once.
    open_loop bench;
    oq_coordinate_point point{500, 0};
    bench.input.exposure_coordinate = &point;
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(target_for(bench, dark_strip), 194);
    point.x = 6000;
    EXPECT_EQ(target_for(bench, dark_strip), 127);

    // And so does moving a window.
    oq_coordinate_rect window{0, 0, 2048, 8192};
    open_loop moved;
    moved.input.exposure_window = &window;
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(target_for(moved, dark_strip), 194);
    window = {4096, 0, 8192, 8192};
    EXPECT_EQ(target_for(moved, dark_strip), 127);
}

// A face over the left quarter of the frame, or over its top `height`.
sim::frame with_face(sim::frame shot, i32 height = 8192) {
    oq_zeq_face face{};
    face.right = 2048;
    face.bottom = height;
    shot.faces = {face};
    return shot;
}

TEST(AeFaces, AFacePullsByItsSizeAndThePullIsHeld) {
    constexpr u16 after_faces_note = 153;
    const sim::frame dark = grey_frame(100, 10, 16);    // average 79, target 127
    const sim::frame bright = grey_frame(40, 10, 200);  // average 80, target 81
    const auto pulled = [](open_loop& bench, const sim::frame& shot) {
        bench.run(shot);
        return newest(bench.lib, after_faces_note);
    };
    // Losing convergence would end the hold, and these frames never follow the target.
    open_loop bench(tuned({.feature_flags = sim::ae_face_priority,
                           .convergence_threshold = 5000,
                           .face_hold_time_us = 50000,
                           .converged_threshold = 5000,
                           .face_converged_threshold = 5000}));

    // To level 165.75 takes a target of 66; the pull of -15 is truncated after adding a half.
    EXPECT_EQ(pulled(bench, with_face(bright)), 67);
    // To level 30.6 takes 151. A twentieth of the frame has half the weight.
    EXPECT_EQ(pulled(bench, with_face(dark, 1638)), 139);
    EXPECT_EQ(pulled(bench, with_face(dark)), 151);
    EXPECT_EQ(pulled(bench, dark), 151);
    EXPECT_EQ(pulled(bench, dark), 127);

    pulled(bench, with_face(dark));
    bench.input.frame_use = oq_zeq_frame_use_still;
    EXPECT_EQ(pulled(bench, dark), 127);
}

TEST(AeBands, EachSlotOfAPairExposesForItsEndOfTheScene) {
    open_loop bench;
    bench.input.frame_use = oq_zeq_frame_use_still;
    bench.input.exposure_count = 3;
    const oq_zeq_ae_results& results = bench.run(grey_frame(10, 10, 200));

    // Both bands are flat, so both targets are at their ceilings of 68 and 51.
    EXPECT_EQ(read_record<u32>(bench.lib.notes(), 159), (std::vector<u32>{0, 203, 203}));
    EXPECT_EQ(bench.planned(), (std::vector<u32>{10000, 68000, 2550}));
    EXPECT_EQ(results.exposures[0].exposure_index, 2u);
    EXPECT_EQ(results.exposures[2].exposure_index, 1u);
}

TEST(AeBands, AFacePullsOnlyTheBandThatItLiesIn) {
    open_loop bench(tuned(
        {.feature_flags = sim::ae_face_priority, .face_target_low_q15 = 12850}));  // level 100
    bench.input.frame_use = oq_zeq_frame_use_still;
    bench.input.exposure_count = 2;
    sim::frame shot = with_face(grey_frame(200, 10, 16));
    shot.exposures.push_back(shot.exposures[0]);
    shot.applied.ae->exposures.push_back(shot.applied.ae->exposures[0]);
    bench.run(shot);
    EXPECT_NEAR(bench.planned().at(0), 10000 * 100 / 16.0, 1);
    EXPECT_NEAR(bench.planned().at(1), 10000 * 59 / 200.0, 1);
}

TEST(AeBands, AnEmptyBandIsBlackAndAMissingOneKeepsItsTotal) {
    open_loop bench;
    bench.input.frame_use = oq_zeq_frame_use_still;
    bench.input.exposure_count = 5;
    bench.run(grey_frame(100, 20, 200));
    bench.run(grey_frame(250));
    EXPECT_EQ(bench.planned().at(4), 80000u);  // the eightfold limit

    // The frame's ten bands are used up by runs with other counts.
    bench.input.exposure_count = 10;
    bench.run(grey_frame(100, 20, 200));
    const std::vector<u32> before = bench.planned();
    bench.input.exposure_count = 3;
    bench.run();
    EXPECT_EQ(bench.planned().at(2), before.at(2));
}

TEST(AeHints, HdrNeedsContrastAndLight) {
    const auto hints = [](u8 highlight, i32 total) {
        open_loop bench;
        sim::frame shot = grey_frame(11, 10, highlight);  // its luminance is one less
        shot.applied.ae = sim::fixed_exposure(total);
        for (int frame = 0; frame < 5; ++frame) bench.run(shot);
        return bench.run(shot).scene_hints & oq_zeq_scene_hint_hdr;
    };
    EXPECT_NE(hints(171, 24999), 0u);
    EXPECT_EQ(hints(170, 24999), 0u);
    EXPECT_EQ(hints(171, 25000), 0u);
}

TEST(AeConvergence, TheDistanceCountsForLessWhereItCannotBeRemoved) {
    constexpr u32 step = 10;
    const struct {
        u32 level;
        i32 target;
        i32 smoothed;
        u32 total;
        ae_convergence expected;
    } cases[] = {
        {200, 100, 100, 1000, {1, false}}, {50, 100, 100, 1000, {-1, false}},
        {4, 2, 2, 1000, {0.5f, false}},    {200, 100, 100, 50, {0.5f, false}},
        {200, 100, 100, 10, {0, true}},    {101, 100, 100, 1000, {0, true}},
        {110, 100, 120, 1000, {0, false}}, {110, 120, 100, 10, {0, false}},
    };
    for (const auto& [level, target, smoothed, total, expected] : cases) {
        const ae_convergence outcome = convergence(
            level, {.target = target, .smoothed_target = smoothed}, total, step, 0.032f);
        EXPECT_FLOAT_EQ(outcome.distance, expected.distance) << level << " at " << total;
        EXPECT_EQ(outcome.converged, expected.converged) << level << " at " << total;
    }
}

TEST(AeConvergence, ADarkFrameRaisesTheExposureAtMostEightfold) {
    ae_target_history history;
    for (const auto& [level, expected] : {std::pair{4u, 800}, {8, 1400}, {16, 1000}}) {
        const ae_target_average target{4, 12, 160, 160};
        EXPECT_EQ(calculate_total_target_exposure(history, {level, 100, target}), expected);
    }
}

TEST(AeConvergence, TheThresholdIsWiderOnceConverged) {
    open_loop bench(tuned({.converged_threshold = 300}));
    bench.input.frame_use = oq_zeq_frame_use_video;
    const auto converged = [&](u8 level) {
        return bench.run(grey_frame(level)).exposures[0].converged != 0;
    };
    EXPECT_FALSE(converged(110));  // 0.2 EV off
    EXPECT_TRUE(converged(127));
    EXPECT_TRUE(converged(110));
    EXPECT_FALSE(converged(90));
    EXPECT_FALSE(converged(110));
}

TEST(AeConvergence, TheStabiliserHoldsAReversalForOneCall) {
    ae_stabiliser stabiliser;
    EXPECT_EQ(stabilize_total_target_exposure(stabiliser, 256, 1000, 0), 1000);
    const i32 risen = stabilize_total_target_exposure(stabiliser, 256, 2000, 1000);
    EXPECT_NEAR(risen, 1000 + 1000 * 0.9 * 0.81, 1);
    EXPECT_EQ(stabilize_total_target_exposure(stabiliser, 256, 500, risen), risen);
    EXPECT_LT(stabilize_total_target_exposure(stabiliser, 256, 500, risen), 600);
}

}  // namespace
}  // namespace zeq::test
