// The limits of a run, and the split of a total into time, gains and sensor codes.
#include "ae/split.h"
#include "ae/limits.h"
#include "ae/sensor.h"
#include "tests/ae/fixture.h"

namespace zeq::test {
namespace {

struct split {
    i32 time_us;
    float analog;
    float digital = 1;
};

void expect_split(const oq_zeq_ae_results& results, const split& expected) {
    EXPECT_NEAR(exposure_of(results).exposure_time_us, expected.time_us, 1);
    EXPECT_NEAR(exposure_of(results).analog_gain, expected.analog, 1e-3);
    EXPECT_NEAR(exposure_of(results).digital_gain, expected.digital, 1e-3);
}

// Its runs without a frame split this total.
open_loop planning(u32 total, sim::camera_module data = tuned()) {
    data.tuning->ae->cold_start_exposure_time_us = total;
    data.tuning->ae->cold_start_min_total = data.tuning->ae->cold_start_max_total = total;
    return open_loop(data);
}

TEST(AeSplit, TimeAndGainRiseByTurns) {
    const std::pair<u32, split> cases[] = {
        {10, {66, 1}},
        {8000, {8000, 1}},
        {15000, {10000, 1.5f}},
        {30000, {15000, 2}},
        {75000, {25000, 3}},
        {583328, {45833, 12.727f}},
        {2133312, {66666, 16, 2}},
        {9000000, {66666, 16, 4}},
    };
    for (const auto& [total, expected] : cases) {
        SCOPED_TRACE(total);
        expect_split(planning(total).run(), expected);
    }
}

TEST(AeSplit, ManualSettingsAndLimitsBindIt) {
    const struct {
        i32 time_us;
        float gain;
        i16 iso;
        oq_zeq_ae_manual_limits limits;
        split expected;
    } cases[] = {
        {10000, 8, 200, {}, {10000, 2}},
        {20000, 0, 0, {0, 100, 0, 0, 0, 0}, {20000, 3}},
        {0, 0, 400, {0, 0, 0, 0, 0, 100}, {15000, 4}},
        {0, 0.5f, 0, {0, 0, 0, 0, 600, 0}, {10000, 6}},
        {0, 0, 0, {0, 0, 0, 0, 0, 100}, {60000, 1}},
        {0, 0, 0, {0, 5000, 0, 0, 0, 0}, {5000, 12}},
        {0, 0, 0, {40000, 0, 0, 0, 0, 0}, {40000, 1.5f}},
        {0, 0, 0, {0, 0, 0, 0, 800, 100}, {15000, 1, 4}},  // the maximum wins
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(&each - cases);
        open_loop bench = planning(60000);
        bench.input.manual_exposure_time_us = each.time_us;
        bench.input.manual_analog_gain = each.gain;
        bench.input.manual_iso = each.iso;
        bench.input.manual_limits = &each.limits;
        expect_split(bench.run(), each.expected);
    }
}

// With a base of 100, an ISO under it allows no gain: a sensor does not amplify by less than 1.
TEST(AeLimits, AnIsoLimitAllowsNoGainBelowOne) {
    const struct {
        u32 total;
        oq_zeq_ae_manual_limits limits;
        split expected;
    } cases[] = {
        {60000, {0, 0, 0, 0, 0, 50}, {59999, 1}},      // time alone, up to its maximum
        {60000, {0, 0, 0, 0, 0, 150}, {39999, 1.5f}},  // at most 1.5, so time and gain both rise
        {10, {0, 0, 0, 0, 50, 0}, {66, 1}},            // brighter than the shortest time
        {5000, {0, 0, 0, 0, 150, 0}, {3333, 1.5f}},    // at least 1.5, at the cost of time
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(&each - cases);
        open_loop bench = planning(each.total);
        bench.input.manual_limits = &each.limits;
        expect_split(bench.run(), each.expected);
    }
}

// Limits from a damaged tuning, with the built-in row's times and break points otherwise.
TEST(AeLimits, ADamagedRowPlansSomeTimeAndNoGainBelowOne) {
    const struct {
        u32 total;
        sim::ae_limits_row row;
        split expected;
    } cases[] = {
        // Every gain limit 0 allows gain 1 only, so the time does all.
        {60000,
         {.min_analog_gain_q16 = 0,
          .max_analog_gain_q16 = 0,
          .min_digital_gain_q16 = 0,
          .max_digital_gain_q16 = 0},
         {59999, 1}},
        // No time at all becomes the shortest, and the gain cannot make up for it.
        {5000, {.max_exposure_time_us = 0}, {1, 1}},
        // Crossed limits of both gains: the maxima allow 1 only.
        {60000,
         {.min_analog_gain_q16 = 16 << 16,
          .max_analog_gain_q16 = 1 << 16,
          .min_digital_gain_q16 = 4 << 16,
          .max_digital_gain_q16 = 1 << 16},
         {60000, 1}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(&each - cases);
        open_loop bench = planning(each.total, tuned({.limits = {each.row}}));
        const oq_zeq_ae_results& results = bench.run();
        expect_split(results, each.expected);
        EXPECT_GT(exposure_of(results).exposure_time_us, 0);
    }
}

TEST(AeSplit, TheTimeIsRoundedToWholeFlickerPeriods) {
    const struct {
        oq_zeq_flicker_mode mode;
        u32 total;
        split expected;
    } cases[] = {
        {oq_zeq_flicker_mode_50hz, 39000, {20000, 1.95f}},  // from 19,500
        {oq_zeq_flicker_mode_50hz, 37000, {10000, 3.7f}},   // from 18,500
        {oq_zeq_flicker_mode_60hz, 39000, {16666, 2.34f}},
        {oq_zeq_flicker_mode_60hz, 8000, {8000, 1}},
        {oq_zeq_flicker_mode_50hz, 9000000, {60000, 16, 4}},
        {oq_zeq_flicker_mode_auto, 39000, {19500, 2}},
    };
    for (const auto& [mode, total, expected] : cases) {
        SCOPED_TRACE(total);
        open_loop bench = planning(total);
        bench.input.flicker_reduction_mode = mode;
        expect_split(bench.run(), expected);
    }
}

TEST(AeSplit, RoundingUpNeedsSpareGainAndRoom) {
    const auto rounds_up = [](i32 time_us, float gain, i32 last_us, u32 max_frame_us = 66666) {
        oq_zeq_exposure_parameters exposure{};
        exposure.exposure_time_us = time_us;
        exposure.analog_gain = gain;
        ae_exposure_limits limits{};
        limits.max_exposure_time_us = 66666;
        limits.max_frame_time_us = max_frame_us;
        return increase_limited_exposure_time(exposure, limits, 10000, 20000, last_us);
    };
    EXPECT_TRUE(rounds_up(19500, 1.2f, 0));
    EXPECT_FALSE(rounds_up(19500, 1.05f, 0));
    EXPECT_FALSE(rounds_up(19500, 1.2f, 0, 19999));
    EXPECT_TRUE(rounds_up(18200, 1.3f, 20000));
    EXPECT_FALSE(rounds_up(18200, 1.2f, 20000));
    EXPECT_FALSE(rounds_up(18200, 1.3f, 10000));
    EXPECT_FALSE(rounds_up(18200, 1.3f, 21000));
}

TEST(AeLimits, TheIndexChoosesTheRow) {
    sim::ae_record record{.cold_start_exposure_time_us = 8000};
    record.limits = {{}, {.max_exposure_time_us = 4000}, {.max_exposure_time_us = 2000}};
    record.limits_index = {{3, 1, 0}, {3, 1, 2}, {3, 1, 3}, {3, 2, 9}, {0, 1, 3}, {1, 1, 2}};
    const auto time_for = [&](oq_zeq_frame_use use, u32 operation_mode) {
        open_loop bench(tuned(record));
        bench.input.frame_use = use;
        bench.input.operation_mode = operation_mode;
        return exposure_of(bench.run()).exposure_time_us;
    };
    EXPECT_EQ(time_for(oq_zeq_frame_use_video, 1), 4000);
    EXPECT_EQ(time_for(oq_zeq_frame_use_video, 2), 8000);  // beyond the table
    EXPECT_EQ(time_for(oq_zeq_frame_use_video, 3), 8000);
    EXPECT_EQ(time_for(oq_zeq_frame_use_still, 1), 2000);  // the preview's, until it converges
}

TEST(AeLimits, MotionLowersTheBreakPoints) {
    const std::array<u32, 3> cases[] = {{0, 10000, 25000}, {11, 7800, 20000}, {200, 5000, 10000}};
    for (const auto& [motion, step1, step2] : cases) {
        ae_exposure_limits limits{};
        limits.step1_exposure_time_us = 10000;
        limits.step2_exposure_time_us = 25000;
        update_motion_blur_limits(saturate_to<u8>(motion), limits);
        EXPECT_EQ(limits.step1_exposure_time_us, step1);
        EXPECT_EQ(limits.step2_exposure_time_us, step2);
    }
}

// Whole lines of 100 us, 333 to a frame. The standard module's analog gain moves in sixteenths.
constexpr oq_exc_sensor_descriptor line_sensor{10, 1000, 333, 10, 0, 1000, 1, 4};

using codes = std::array<int, 6>;

codes codes_of(const oq_zeq_ae_results& results) {
    const oq_zeq_sensor_exposure_parameters& sensor = *results.exposures[0].sensor_exposure;
    return {sensor.fine_integration_time, sensor.coarse_integration_time,
            sensor.analog_gain_code,      sensor.digital_gain_code,
            sensor.line_length,           sensor.frame_length};
}

TEST(AeSensor, TheTimeStepIsALineOrAPixel) {
    oq_exc_sensor_descriptor fine = line_sensor;
    fine.fine_integration_margin = 0;
    EXPECT_EQ(calculate_exposure_time_step(&line_sensor), 100);
    EXPECT_EQ(calculate_exposure_time_step(&fine), 1);
    EXPECT_EQ(calculate_exposure_time_step(nullptr), 1);
}

TEST(AeSensor, WhatOneCodeMissesTheNextMakesUp) {
    const std::pair<u32, codes> cases[] = {
        {270, {0, 2, 16, 346, 1000, 337}},          // with few lines, 0.7 of one is rounded down
        {2070, {0, 21, 16, 256, 1000, 337}},        // with many, up
        {15400, {0, 99, 25, 256, 1000, 337}},       // gain 1.54 is nearest to 1.5625
        {15200, {0, 101, 24, 257, 1000, 337}},      // and 1.52 to 1.5
        {9000000, {0, 662, 256, 1024, 1000, 666}},  // the frame keeps its margin
    };
    for (const auto& [total, expected] : cases) {
        open_loop bench = planning(total, sim::standard_module());
        bench.input.sensor_descriptor = &line_sensor;
        EXPECT_EQ(codes_of(bench.run()), expected) << total;
    }

    // A sensor that may integrate for no line at all.
    oq_exc_sensor_descriptor from_nothing = line_sensor;
    from_nothing.coarse_integration_min = 0;
    const std::pair<u32, codes> short_cases[] = {
        {96, {0, 1, 16, 256, 1000, 337}},  // under two lines, 0.95 of one is rounded up
        {95, {0, 0, 16, 256, 1000, 337}},  // and less is not; no time leaves the digital gain at 1
    };
    for (const auto& [total, expected] : short_cases) {
        open_loop bench = planning(total, sim::standard_module());
        bench.input.sensor_descriptor = &from_nothing;
        EXPECT_EQ(codes_of(bench.run()), expected) << total;
    }
}

TEST(AeSensor, GainCodesThatNeverReachOneCountAsNone) {
    const auto run = [](std::optional<sim::analog_gain_section> section) {
        sim::camera_module data = sim::standard_module();
        data.cmc->analog_gain = std::move(section);
        open_loop bench = planning(60000, data);
        bench.input.sensor_descriptor = &line_sensor;
        const oq_zeq_ae_results& results = bench.run();
        const oq_zeq_exposure_parameters& exposure = exposure_of(results);
        return std::tuple(exposure.exposure_time_us, exposure.analog_gain, exposure.digital_gain,
                          codes_of(results));
    };
    const auto without_codes = run(std::nullopt);
    EXPECT_EQ(std::get<codes>(without_codes), codes{});
    const sim::analog_gain_section damaged[] = {
        {.ranges = {{0, 0, 16, 256, 1}}, .pairs = {}},
        {.ranges = {{0, 16 << 16, 16, 256, 1}}, .pairs = {{1 << 15, 16}, {65535, 24}}},
    };
    for (const sim::analog_gain_section& section : damaged) {
        EXPECT_EQ(run(section), without_codes) << &section - damaged;
    }
}

TEST(AeSensor, AManualExposureStretchesTheFrameAndKeepsItsGain) {
    open_loop bench(sim::standard_module());
    bench.input.sensor_descriptor = &line_sensor;
    bench.input.manual_exposure_time_us = 100000;
    bench.input.manual_analog_gain = 1.55f;
    const oq_zeq_ae_results& results = bench.run();
    EXPECT_EQ(codes_of(results), (codes{0, 1000, 24, 265, 1000, 1004}));
    expect_split(results, {100000, 1.5f, 265 / 256.0f});
    EXPECT_EQ(exposure_of(results).iso, 155);
}

TEST(AeSensor, LinesAreExtendedWhenTheSensorRunsOutOfThem) {
    const auto run = [](oq_cmc_sensor_limits limits) {
        sim::camera_module data = sim::standard_module();
        data.cmc->sensor_limits = limits;
        open_loop bench = planning(100000, data);
        bench.input.sensor_descriptor = &line_sensor;
        bench.input.manual_exposure_time_us = 100000;
        const oq_zeq_ae_results& results = bench.run();
        // The time is that of the lengthened lines, so the digital gain does not make up for the
        // missing lines a second time.
        const codes sensor = codes_of(results);
        const double lines_us =
            (sensor[1] * sensor[4] + sensor[0]) / double{line_sensor.pixel_clock};
        EXPECT_NEAR(exposure_of(results).exposure_time_us, lines_us, 1);
        EXPECT_NEAR(total_of(results), 100000, 400);
        return sensor[4];
    };
    // The frame's 500 lines leave 496, so 504,000 pixels are missing.
    EXPECT_EQ(run({500, 32767}), 1000 + 1 + 1008);
    EXPECT_EQ(run({500, 1500}), 1500);
    EXPECT_EQ(run({500, 0}), 1000);
    EXPECT_EQ(run({0, 32767}), 1000);
}

TEST(AeSplit, TheTotalCountsFilterAndAperture) {
    oq_cmc_optomechanics optics{};
    optics.nd_transmission = 8192;
    const auto total = [&](std::optional<float> f_number) {
        oq_zeq_exposure_parameters exposure{10000, 2, 1.5f, 4, 0, 1, 0};
        update_total_target_exposure({.cmc_optics_section = &optics, .f_number = f_number},
                                     exposure);
        return exposure.total_target_exposure;
    };
    EXPECT_EQ(total(std::nullopt), 7500);
    EXPECT_EQ(total(2.0f), 1875);
}

}  // namespace
}  // namespace zeq::test
