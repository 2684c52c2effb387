// Creation, cold start, and the rules of a run that belong to no single stage.
#include <limits>

#include "ae/ae.h"
#include "fsa/fsa.h"
#include "tests/ae/fixture.h"

namespace zeq::test {
namespace {

using totals = std::vector<u32>;

// Creation returns null without the analysis and without a configuration. Missing limits show up
// later: the library exists, but its run reports missing data.
TEST(AeStart, NeedsTheAnalysisARowOfLimitsAndRoomForItsPercentiles) {
    tuningconfiguration* const configuration =
        tuningconfiguration_init(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(ae_init(configuration, nullptr, nullptr, nullptr), nullptr);

    fsa_state* const fsa = fsa_init(configuration, 8, 6, 1, nullptr);
    EXPECT_EQ(ae_init(nullptr, nullptr, fsa, nullptr), nullptr);
    // Twenty different fractions fill the list of percentiles, so creation finds no room for its
    // own and must fail instead of running without them.
    for (int i = 1; i <= 20; ++i)
        fsa_register_precentile(fsa, percentile_list::regions, to_float(i) / 1024);
    EXPECT_EQ(ae_init(configuration, nullptr, fsa, nullptr), nullptr);
    fsa_deinit(fsa);
    tuningconfiguration_deinit(configuration);

    sim::library without_limits(tuned({.limits = {}}));
    EXPECT_EQ(without_limits.run_without_frame(sim::requests(sim::run_ae)).status,
              oq_status_missing_data);
}

// The stored record is accepted at exactly 40 bytes and with the one matching tag. One byte more
// or less, or a tag that differs by one, gives the cold start total of 15000.
TEST(AeStart, StoredDataIsTakenOnlyWithItsTagAndSize) {
    const auto first_total = [](u32 tag, size_t size) {
        std::vector<u8> stored(size);
        // The total is a little-endian integer that starts at byte 36, so 100 in its second byte
        // is 100 x 256.
        stored[37] = 100;  // a last total of 25,600
        const std::array<u32, 2> tags{tag, 0};
        const notes container;
        oq_mkn_add_record(container.handle, oq_mkn_format_bytes, 6, tags.data(), 8, nullptr);
        oq_mkn_add_record(container.handle, oq_mkn_format_bytes, 5, stored.data(),
                          saturate_to<u32>(size), nullptr);
        const oq_data_blob blob = oq_mkn_prepare(container.handle, 0);
        const std::span<const u8> bytes = bytes_at(blob.data, blob.size);
        // The temporary loop lives until the end of the full expression, so the reference that
        // `run` returns is still valid when the total is read.
        return total_of(
            open_loop(tuned(), {.persistent_data = {bytes.begin(), bytes.end()}}).run());
    };
    EXPECT_EQ(first_total(0x141030, 40), 25600);
    EXPECT_EQ(first_total(0x141031, 40), 15000);
    EXPECT_EQ(first_total(0x141030, 39), 15000);
    EXPECT_EQ(first_total(0x141030, 41), 15000);
}

TEST(AeColdStart, TheFirstPlanAndItsNotes) {
    open_loop bench{sim::camera_module{}};
    bench.input.flicker_reduction_mode = oq_zeq_flicker_mode_auto;
    const oq_zeq_ae_results& results = bench.run();
    EXPECT_EQ(results.exposure_count, 1u);
    EXPECT_EQ(results.flash_count, 1u);
    EXPECT_EQ(results.lux_level, 0u);

    const oq_data_blob blob = bench.lib.notes();
    for (const auto& [id, value] : {std::pair{57, 15000}, {58, 10000}, {61, 150}, {143, 0}})
        EXPECT_EQ(read_record<i32>(blob, saturate_to<u16>(id)), std::vector{value}) << id;
    for (const auto& [id, value] : {std::pair{59, 1.5f}, {27, 1.0f}, {60, -1.0f}})
        EXPECT_EQ(read_record<float>(blob, saturate_to<u16>(id)), std::vector{value}) << id;
    EXPECT_EQ(read_record<u8>(blob, 127), (std::vector<u8>{3, 3}));
}

// Slot 0 holds the middle, and the last two slots hold the ends, 150000 and 1000. Five exposures
// add the geometric means: the root of 15000 x 150000 is 47434, and that of 15000 x 1000 is about
// 3873. A single exposure is clamped to the ends. A middle between two ends also keeps a factor of
// 2 from them, so 200000 becomes 75000 and 100 becomes 2000.
TEST(AeColdStart, BracketsSpreadGeometricallyAroundTheLastTotal) {
    const struct {
        // Zero stands for a start without stored data.
        i32 last_total;
        std::vector<double> expected;
    } cases[] = {
        {0, {150000, 1000}},
        {0, {15000, 150000, 1000}},
        {0, {15000, 47434, 3872, 150000, 1000}},
        {40000, {40000}},
        {200000, {150000}},
        {100, {1000}},
        {200000, {75000, 150000, 1000}},
        {100, {2000, 150000, 1000}},
    };
    for (const auto& [last_total, expected] : cases) {
        open_loop bench;
        if (last_total != 0) {
            open_loop before;
            // With a gain of 1 the time in microseconds is the total, so this first run leaves
            // exactly the total that the case names.
            before.input.manual_exposure_time_us = last_total;
            before.input.manual_analog_gain = 1;
            before.run();
            // A shifted exposure is not remembered.
            before.input.manual_analog_gain = 2;
            before.input.ev_shift = 1;
            before.run();
            // The exported data goes into a new library, because a last total counts at its start.
            bench = open_loop(tuned(), {.persistent_data = before.lib.export_data()});
        }
        bench.input.exposure_count = saturate_to<u32>(expected.size());
        const oq_zeq_ae_results& results = bench.run();
        ASSERT_EQ(bench.planned().size(), expected.size());
        for (u32 slot = 0; slot < expected.size(); ++slot) {
            EXPECT_NEAR(bench.planned()[slot], expected[slot], 1) << last_total;
            // Results are sorted by total while the plan is read by slot, so the first result is
            // the shortest even though slot 0 is the middle.
            EXPECT_LE(total_of(results, 0), total_of(results, slot));
        }
    }
}

// With time, minimum and maximum all counted as 1, the ends meet and the three slots share one
// total.
TEST(AeColdStart, ZerosInTheTuningCountAsOne) {
    open_loop bench(tuned(
        {.cold_start_exposure_time_us = 0, .cold_start_min_total = 0, .cold_start_max_total = 0}));
    bench.input.exposure_count = 3;
    bench.run();
    EXPECT_EQ(bench.planned(), (totals{1, 1, 1}));
}

// A bracket of three that waits for its frames.
struct bracket : open_loop {
    // The first run asks for three exposures, which opens the bracket. Going back to one
    // afterwards lets `judge` feed its frames singly, in any order the test likes.
    bracket() {
        input.exposure_count = 3;
        run();
        input.exposure_count = 1;
    }

    // The total that is planned after this frame.
    u32 judge(sim::frame shot, i32 time_us = 10000) {
        // The frame is given its time at a gain of 1, so the time is also its total. No result may
        // claim convergence while the bracket is judged.
        shot.applied.ae = sim::fixed_exposure(time_us);
        EXPECT_FALSE(run(shot).exposures[0].converged);
        return planned().at(0);
    }
};

// The first frame gives 15000 x 127 / 100 = 19050. The two later ones are farther from their
// targets, so neither may replace that plan.
TEST(AeColdStart, TheBestFrameOfTheBracketWins) {
    bracket bench;
    EXPECT_EQ(bench.judge(grey_frame(100), 15000), 19050u);  // to level 127
    // The clipped frame would lower the target to 78, and the dark one to 40.
    EXPECT_EQ(bench.judge(grey_frame(255), 150000), 19050u);
    EXPECT_EQ(bench.judge(grey_frame(5), 1000), 19050u);
}

// Level 100 always asks for a factor of 1.27: 20000 gives 25400 and replaces 19050, while 10000
// would give 12700 and is ignored. Level 254 asks for half, so there the lowest total wins: 10000
// gives 5000, and the 10000 that would follow from 20000 is ignored.
TEST(AeColdStart, OfFramesEquallyFarOffTheLargerCorrectionWins) {
    bracket dark;
    dark.judge(grey_frame(100), 15000);
    EXPECT_EQ(dark.judge(grey_frame(100), 20000), 25400u);
    EXPECT_EQ(dark.judge(grey_frame(100), 10000), 25400u);

    bracket bright;
    bright.judge(grey_frame(254), 15000);
    EXPECT_EQ(bright.judge(grey_frame(254), 10000), 5000u);
    EXPECT_EQ(bright.judge(grey_frame(254), 20000), 5000u);
}

// One column of 40 is 2.5 % of the frame. In the first case the mean is (250 + 39 x 60) / 40,
// about 65, and the plan is 10000 x 52 / 65 = 8000. In the second the target moves 0.977 of the
// way from 127 to 49, which is 51, and gives 7846. With three clipped columns it stays at 127 over
// a mean of 75, which gives 16933.
TEST(AeColdStart, ABetterFrameMovesTheTargetTheLessTheMoreItIsClipped) {
    const struct {
        const char* what;
        sim::frame shot;
        double expected;
    } cases[] = {
        {"not clipped: all the way to 52", grey_frame(60, 1, 250), 10000 * 52 / 65.0},
        {"2.5 %: 0.977 of the way to 49", grey_frame(60, 1, 255), 10000 * 51 / 65.0},
        {"7.5 %: it stays", grey_frame(60, 3, 255), 10000 * 127 / 75.0},
    };
    for (const auto& [what, shot, expected] : cases) {
        bracket bench;
        // A poor first frame is needed here, so that the frame under test is the better one and
        // gets to move the target.
        bench.judge(grey_frame(30));  // 2 EV below its target of 127
        EXPECT_NEAR(bench.judge(shot), expected, 1) << what;
    }
}

// Counts of 0, 11 and 1000000 are refused. A count that stuck would open a bracket, whose frames
// do not converge, so the immediate convergence of the next normal run shows that nothing was
// kept. A disabled tuning is no error: the call succeeds with zero exposures.
TEST(AeRun, ARefusedOrDisabledRunChangesNothing) {
    open_loop bench;
    bench.input.frame_use = oq_zeq_frame_use_still;
    for (const u32 count : {0u, 11u, 1000000u}) {
        // The bad count goes into a copy, so the bench's own input stays good for the run that
        // follows.
        oq_zeq_ae_input input = bench.input;
        input.exposure_count = count;
        oq_zeq_ae_results* results = nullptr;
        EXPECT_EQ(oq_zeq_ae_run(bench.lib.handle(), &input, &results), oq_status_bad_argument);
    }
    EXPECT_TRUE(bench.run(grey_frame(127)).exposures[0].converged);

    open_loop disabled(tuned({.enable = 0}));
    EXPECT_EQ(disabled.run(grey_frame(50)).exposure_count, 0u);
}

TEST(AeRun, BadInputLeavesTheNextCallWorking) {
    constexpr float infinity = std::numeric_limits<float>::infinity();
    constexpr i32 most = std::numeric_limits<i32>::max();
    // These objects are static so that lambdas without captures can take their addresses, which a
    // conversion to function pointers requires. It also keeps the pointers in the input valid
    // after the lambda returns.
    static constexpr oq_exc_sensor_descriptor zeroed{};
    static const oq_exc_sensor_descriptor no_clock = [] {
        oq_exc_sensor_descriptor sensor = sim::sensor_descriptor;
        sensor.pixel_clock = std::numeric_limits<float>::quiet_NaN();
        return sensor;
    }();
    static constexpr oq_zeq_ae_manual_limits crossed{50000, 100, 60000, 10, 800, 100};
    static constexpr oq_zeq_ae_manual_limits no_frame_time{0, 0, 0, 1, 0, 0};
    static constexpr oq_zeq_ae_manual_limits huge{most, most, most, most, 32767, 32767};
    static constexpr oq_coordinate_rect outside{-most, -most, most, most};
    static constexpr oq_coordinate_point far_off{most, -most};
    // Each entry spoils one aspect of the input, so the row number in a failure names the cause.
    void (*const damages[])(oq_zeq_ae_input&) = {
        [](auto& input) { input.sensor_descriptor = &zeroed; },
        [](auto& input) { input.sensor_descriptor = &no_clock; },
        [](auto& input) {
            input.frame_use = oq_zeq_frame_use{77};
            input.flash_mode = oq_zeq_flash_mode{77};
            input.metering_mode = oq_zeq_ae_metering_mode{77};
            input.priority_mode = oq_zeq_ae_priority_mode{77};
            input.flicker_reduction_mode = oq_zeq_flicker_mode{77};
        },
        [](auto& input) { input.manual_limits = &crossed; },
        [](auto& input) { input.manual_limits = &no_frame_time; },
        [](auto& input) { input.manual_limits = &huge; },
        [](auto& input) { input.exposure_window = &outside; },
        [](auto& input) { input.exposure_coordinate = &far_off; },
        [](auto& input) { input.ev_shift = std::numeric_limits<float>::quiet_NaN(); },
        [](auto& input) { input.ev_shift = 1e30f; },
        [](auto& input) { input.manual_analog_gain = infinity; },
        [](auto& input) {
            input.manual_exposure_time_us = most;
            input.manual_iso = 32767;
        },
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(&damage - damages);
        closed_loop loop;
        loop.wanted.ae.flicker_reduction_mode = oq_zeq_flicker_mode_50hz;
        // The copy is taken after the flicker mode is set and before the damage, so the recovery
        // runs with exactly the input that the loop would have had.
        const oq_zeq_ae_input sound = loop.wanted.ae;
        damage(loop.wanted.ae);
        const oq_zeq_exposure_parameters& exposure = exposure_of(loop.run(4));
        EXPECT_GT(exposure.exposure_time_us, 0);
        // One product covers both gains: an infinity or a NaN in either makes it not finite, and
        // infinity times zero is NaN.
        EXPECT_TRUE(std::isfinite(exposure.analog_gain * exposure.digital_gain));

        loop.wanted.ae = sound;
        // The same library carries on, so a NaN or an extreme total left in its state would keep
        // it from reaching the target here.
        loop.run(70);
        EXPECT_TRUE(is_on_target(loop.level())) << loop.level();
    }
}

// The grid is missing, all weights are zero, or the frame does not say how it was exposed. Level
// 10 would call for a much higher total if it were metered, so an unchanged 15000 shows that the
// frame was left out.
TEST(AeRun, AFrameThatCannotBeMeteredKeepsTheTotal) {
    sim::frame without_grid = grey_frame(10);
    without_grid.exposures[0].rgbs = {};
    sim::frame without_weight = grey_frame(10);
    without_weight.applied.ae->weights = sim::grid<u8>(32, 24, 0);
    sim::frame without_exposures = grey_frame(10);
    without_exposures.applied.ae.reset();
    for (const sim::frame& shot : {without_grid, without_weight, without_exposures}) {
        open_loop bench;
        // This run makes the plan of 15000 that the unusable frame has to leave alone.
        bench.run();
        EXPECT_EQ(total_of(bench.run(shot)), 15000);
    }
}

// Scaling a total of 0 gives 0 again, and the plan keeps that value. Only the exposure derived
// from it is raised to the shortest time, 66 us.
TEST(AeRun, AFrameTotalOfZeroGivesTheShortestExposure) {
    open_loop bench(tuned({.smoothing_period = 0x82}));  // with the glide switched off
    bench.run();
    sim::frame shot = grey_frame(50);
    shot.applied.ae = sim::fixed_exposure(0);
    EXPECT_EQ(exposure_of(bench.run(shot)).exposure_time_us, 66);
    EXPECT_EQ(bench.planned(), totals{0});
}

TEST(AeRun, AHugeTotalFromTheDarkDoesNotOverflowItsPrediction) {
    // Unsmoothed, so that each plan shows its measurement.
    open_loop bench(tuned({.smoothing_period = 0x80}));
    bench.run();
    bench.input.frame_use = oq_zeq_frame_use_still;
    sim::frame black = grey_frame(0);
    black.applied.ae = sim::fixed_exposure(2109200);
    ASSERT_EQ(bench.run(black).exposure_count, 1u);
    // Level 0 gives no ratio to the target, so the step is capped: 8 x 2109200 = 16873600.
    ASSERT_EQ(bench.planned(), totals{8 * 2109200});  // at most eightfold from the dark

    // 255 times the dark total is 2^32 plus 78 times this frame's total: predicted in 32 bits,
    // the bright frame would look as if it were on target at the dark total.
    bench.input.frame_use = oq_zeq_frame_use_preview;
    sim::frame bright = grey_frame(255);
    bright.applied.ae = sim::fixed_exposure(100000);
    bench.run(bright);
    // Level 255 is far too bright, so the new plan must fall below the total of 100000 that the
    // frame was taken with.
    EXPECT_LT(bench.planned().at(0), 100000u);
}

// The first frame asks for 10000 x 127 / 50 = 25400, which is 10400 above the plan of 15000.
// Integer thirds of that give 18466, then 21933, then 25400. A later frame of level 200 would ask
// for 6350 if it were measured.
TEST(AeRun, BetweenMeasurementsThePlanGlidesInThirds) {
    open_loop bench(sim::standard_module());
    // With a descriptor the library can tell that its plan has not reached the sensor yet; without
    // one it would measure each frame and there would be no glide.
    bench.input.sensor_descriptor = &sim::sensor_descriptor;
    bench.run();
    // The sensor never catches up: the frames stay at 10 ms, and the later ones are not looked at.
    bench.run(grey_frame(50));
    EXPECT_EQ(bench.planned(), totals{15000 + 10400 / 3});
    bench.run(grey_frame(200));
    EXPECT_EQ(bench.planned(), totals{15000 + 2 * 10400 / 3});
    bench.run(grey_frame(200));
    EXPECT_EQ(bench.planned(), totals{25400});
}

// Level 50 keeps asking for 25400, and the third time in a row counts as converged, although the
// frame is off target. Level 60 starts the count again, so two of them are not enough. A still
// waits for just one frame: its second is accepted even though the level has changed.
TEST(AeRun, ConvergenceIsForcedWhenTheTotalRepeatsOrAStillWaits) {
    const auto converged_on = [](oq_zeq_frame_use use, std::initializer_list<u8> levels) {
        open_loop bench;
        bench.input.frame_use = use;
        std::vector<int> flags;
        for (const u8 level : levels) {
            sim::frame shot = grey_frame(level);
            // The frame states that the flash was off, so it does not count as one without any
            // flash entry.
            shot.applied.ae->flashes = {{oq_zeq_flash_status_off, 0}};
            flags.push_back(bench.run(shot).exposures[0].converged);
        }
        return flags;
    };
    EXPECT_EQ(converged_on(oq_zeq_frame_use_video, {50, 50, 50, 60, 60}),
              (std::vector{0, 0, 1, 0, 0}));
    EXPECT_EQ(converged_on(oq_zeq_frame_use_still, {50, 60, 70}), (std::vector{0, 1, 1}));
}

TEST(AeRun, TheAssistLightGetsItsOwnExposureAndTheOldOneReturns) {
    open_loop bench;
    bench.input.frame_use = oq_zeq_frame_use_video;
    bench.run();
    bench.run(grey_frame(127));

    // Level 200 asks for 10000 x 127 / 200 = 6350, and the plan takes that in one step instead of
    // a third of the way.
    sim::frame lit = grey_frame(200);
    lit.applied.af.emplace().use_af_assist_light = 1;
    bench.run(lit);
    EXPECT_EQ(bench.planned(), totals{6350});
    // It never gets there, and is declared converged after 2 x 3 more frames.
    for (u8 frame = 1; frame <= 7; ++frame) {
        // The time changes a little each frame, so the measured total never repeats and
        // convergence cannot come from the rule for repeated totals.
        lit.applied.ae = sim::fixed_exposure(10000 + frame * 10);
        EXPECT_EQ(bench.run(lit).exposures[0].converged, frame == 7) << int{frame};
    }

    bench.run(grey_frame(20));
    // Without the light the plan is 13333, one third of the way from 15000 to 10000, as the frame
    // before the light had asked. Level 20 would ask for 63500, so this frame itself is not
    // followed yet.
    EXPECT_NEAR(bench.planned().at(0), (2 * 15000 + 10000) / 3.0, 1);
}

TEST(AeWeights, AChangeOfMapIsBlendedInOverFourRuns) {
    open_loop bench;
    const auto weight = [](const oq_zeq_ae_results& results, int x, int y) {
        // The weights are stored row by row. The conversion to int makes a failure print a number
        // and not a character.
        return int{results.weight_grid->weights[y * results.weight_grid->width + x]};
    };
    const oq_zeq_ae_results& evaluative = bench.run();
    EXPECT_EQ(evaluative.weight_grid->height, 24);
    // The same column weighs 0 near the top and 1 near the bottom, so the evaluative map is not
    // symmetric, and a flipped row order would be noticed.
    EXPECT_EQ(weight(evaluative, 4, 1), 0);
    EXPECT_EQ(weight(evaluative, 4, 22), 1);

    bench.input.priority_mode = oq_zeq_ae_priority_mode_shadow;
    // `EXPECT_EQ` evaluates its arguments once, so each pass is one run and one step of the blend.
    // The fourth step reaches the new map, and the fifth run shows that it stays there.
    for (const int expected : {12, 8, 5, 1, 1}) EXPECT_EQ(weight(bench.run(), 16, 12), expected);
    bench.input.metering_mode = oq_zeq_ae_metering_mode_center;
    // The second change starts from a finished blend and again takes four runs, here towards a
    // higher weight.
    for (const int expected : {3, 6, 8, 10}) EXPECT_EQ(weight(bench.run(), 9, 11), expected);
}

}  // namespace
}  // namespace zeq::test
