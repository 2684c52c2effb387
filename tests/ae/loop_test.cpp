// Auto exposure in a closed loop with the simulated camera.
#include "tests/ae/fixture.h"
#include "tests/support/allocations.h"

namespace zeq::test {
namespace {

// With a delay the stabiliser rings by a few microseconds long after the level has settled.
constexpr int frames_to_rest = 35;

// The total must repeat exactly for ten frames after a reference run, so even a swing of one unit
// counts as a failure. Call it only after the loop has had time to settle.
void expect_standing_still(closed_loop& loop) {
    const i32 total = total_of(loop.run());
    for (int frame = 0; frame < 10; ++frame) {
        const oq_zeq_ae_results& results = loop.run();
        EXPECT_TRUE(is_on_target(loop.level())) << loop.level();
        EXPECT_EQ(total_of(results), total);
        EXPECT_TRUE(results.exposures[0].converged);
    }
}

// The frame counts are upper bounds for getting back on target and not exact durations; they grow
// with the delay.
struct camera_case {
    bool has_descriptor;
    u32 delay_frames;
    int frames_when_darker;
    int frames_when_brighter;
};

class AeLoop : public testing::TestWithParam<camera_case> {
protected:
    // The descriptor and the delay are set before the cold start, so the whole run sees one kind
    // of camera. The 70 frames after it bring the loop to rest, where each test begins.
    AeLoop() {
        if (!GetParam().has_descriptor) loop.wanted.ae.sensor_descriptor = nullptr;
        loop.cam.delay_frames = GetParam().delay_frames;
        loop.cam.world.lux = 4000;
        loop.cold_start();
        loop.run(70);
    }

    closed_loop loop;
};

INSTANTIATE_TEST_SUITE_P(Cameras, AeLoop,
                         testing::Values(camera_case{false, 1, 6, 40},
                                         camera_case{false, 3, 40, 55}, camera_case{true, 1, 6, 40},
                                         camera_case{true, 3, 40, 55}));

// A factor of 16 is four EV. On the way from dark to target the level may never pass 130, so the
// exposure must rise without overshooting; the way back has only a limit of frames. The exact
// standstill is checked after a further rest.
TEST_P(AeLoop, SettlesAfterFourEvEitherWayAndStandsStill) {
    expect_standing_still(loop);

    loop.cam.world.lux /= 16;
    for (int frame = 0; frame < GetParam().frames_when_darker; ++frame) {
        loop.run();
        EXPECT_LE(loop.level(), 130) << frame;
    }
    EXPECT_TRUE(is_on_target(loop.level())) << loop.level();
    loop.run(frames_to_rest);
    expect_standing_still(loop);

    loop.cam.world.lux *= 16;
    loop.run(GetParam().frames_when_brighter);
    EXPECT_TRUE(is_on_target(loop.level())) << loop.level();
    loop.run(frames_to_rest);
    expect_standing_still(loop);
}

// Each extreme drives the exposure to one end of its range, and 80 frames must bring it back to
// rest. In blinding light the total falls to 67 or less. In the dark the time is about 66666 us
// with gains of 16 and 4, together a gain of 64.
TEST_P(AeLoop, RecoversFromABlindingAndFromABlackScene) {
    loop.cam.world.lux = 1e7f;
    EXPECT_LE(total_of(loop.run(40)), 67);
    loop.cam.world.lux = 4000;
    loop.run(80);
    expect_standing_still(loop);

    loop.cam.world.lux = 0;
    const oq_zeq_ae_results& dark = loop.run(30);
    EXPECT_NEAR(exposure_of(dark).exposure_time_us, 66666, 60);
    EXPECT_EQ(exposure_of(dark).analog_gain, 16);
    EXPECT_EQ(exposure_of(dark).digital_gain, 4);
    EXPECT_EQ(dark.scene_hints, oq_zeq_scene_hint_low_light);
    loop.cam.world.lux = 4000;
    loop.run(80);
    expect_standing_still(loop);
}

// `TEST` does not use the class above, unlike `TEST_P`, so this case and those below build their
// own loops. Here the next time after 133 us is 266 us: a rise of less than a line that is rounded
// back each time would hold the exposure at its shortest for good.
TEST(AeLoop, ASensorThatStepsInWholeLinesLeavesItsShortestTime) {
    // Lines of 133 us, as seen by the library; the camera follows the times.
    oq_exc_sensor_descriptor coarse = sim::sensor_descriptor;
    coarse.pixel_clock = 27;
    coarse.fine_integration_margin = coarse.line_length;
    open_loop bench(sim::standard_module());
    bench.input.sensor_descriptor = &coarse;

    sim::frame black = grey_frame(1);
    // The frames keep reporting 133 us whatever is planned, so the growth past 900 us must come
    // from the library's own plan.
    black.applied.ae = sim::fixed_exposure(133);
    for (int frame = 0; frame < 9; ++frame) bench.run(black);
    EXPECT_GT(exposure_of(bench.run(black)).exposure_time_us, 900);
}

TEST(AeLoop, StillsAreNotSmoothed) {
    closed_loop loop;
    loop.cam.world.lux = 4000;
    loop.cold_start();
    loop.run(50);
    loop.wanted.set_frame_use(oq_zeq_frame_use_still);
    loop.cam.world.lux /= 16;
    // The same drop of four EV gets 6 or 40 frames in the cases above; a still has to be on target
    // after 4.
    loop.run(4);
    EXPECT_TRUE(is_on_target(loop.level())) << loop.level();
}

TEST(AeLoop, ADarkFaceComesOutBrighterWithFacePriority) {
    const oq_coordinate_rect face{2400, 2000, 5800, 6200};
    const auto face_level = [&](oq_zeq_tristate setting) {
        closed_loop loop;
        // This undoes the grid of 16 x 12 cells and the missing noise that `closed_loop` sets, and
        // returns to the sensor's defaults.
        loop.cam.parts.sensor = {};
        sim::add_face(loop.cam.world, face, 800, 0.04f);
        // The input holds a pointer to the switches, so they must live until the last run of this
        // loop.
        oq_zeq_ae_feature_switches switches{};
        switches.face_priority = setting;
        loop.wanted.ae.feature_switches = &switches;
        loop.run(40);
        return loop.level(face);
    };
    EXPECT_GT(face_level(oq_zeq_tristate_on), 1.3 * face_level(oq_zeq_tristate_off));
}

// The tuning flag enables compensation, so the default setting has it on, and only an explicit off
// disables it.
TEST(AeLoop, ABacklitSubjectComesOutBrighterWithCompensation) {
    const auto subject_level = [](oq_zeq_tristate setting) {
        // The subject level is a fraction of 32768: 5140 / 32768 x 255 is about 40.
        closed_loop loop(tuned({.feature_flags = sim::ae_backlight_compensation,
                                .backlight_subject_level_q15 = 5140}));  // level 40
        loop.cam.parts.sensor = {};
        loop.cam.world = sim::backlit_scene();
        oq_zeq_ae_feature_switches switches{};
        switches.backlight_compensation = setting;
        loop.wanted.ae.feature_switches = &switches;
        loop.run(50);
        return loop.level({3600, 6500, 4600, 8000});
    };
    EXPECT_GT(subject_level(oq_zeq_tristate_default), 1.3 * subject_level(oq_zeq_tristate_off));
}

// Results are ordered from the shortest exposure up, and `exposure_index` names the slot each
// belongs to. The short one comes first and serves the sun, though it has slot 1. The shade gets a
// quarter of the light, yet both halves must reach the same level.
TEST(AeLoop, TwoExposuresEachServeTheirHalfOfTheScene) {
    const oq_coordinate_rect shade{0, 0, 4096, 8192};
    const oq_coordinate_rect sun{4096, 0, 8192, 8192};
    closed_loop loop;
    loop.cam.world.patches.push_back({.area = shade, .material = {.light_factor = 0.25f}});
    loop.wanted.ae.exposure_count = 2;
    loop.run(60);

    const oq_zeq_ae_results& results = loop.run();
    ASSERT_EQ(results.exposure_count, 2u);
    EXPECT_EQ(results.exposures[0].exposure_index, 1u);
    EXPECT_EQ(results.exposures[1].exposure_index, 0u);
    EXPECT_TRUE(results.exposures[0].converged && results.exposures[1].converged);
    EXPECT_NEAR(sim::mean_level(loop.shot.exposures[0].rgbs, sun), 59, 2);
    EXPECT_NEAR(sim::mean_level(loop.shot.exposures[1].rgbs, shade), 59, 2);
}

// Flags, a face, a point, three exposures, flash and flicker detection are all set at once, so
// that many paths run under the count.
TEST(AeLoop, NoRunAllocates) {
    sim::camera_module data = sim::standard_module();
    data.tuning->ae->feature_flags = 0x1F;
    closed_loop loop(data);
    loop.cam.world = sim::backlit_scene();
    sim::add_face(loop.cam.world, {3000, 2000, 5000, 5000});
    const oq_coordinate_point point{4000, 4000};
    loop.wanted.ae.exposure_coordinate = &point;
    loop.wanted.ae.exposure_count = 3;
    loop.wanted.ae.flash_mode = oq_zeq_flash_mode_auto;
    loop.wanted.ae.flicker_reduction_mode = oq_zeq_flicker_mode_auto;

    EXPECT_EQ(allocations_in([&] { loop.lib.run_without_frame(loop.wanted); }), 0u);
    for (int frame = 0; frame < 5; ++frame) {
        // Capturing, and copying the answers for the camera, stay outside the counted calls,
        // because they may allocate on their own.
        const sim::frame shot = loop.cam.capture();
        sim::results answers;
        EXPECT_EQ(allocations_in([&] { answers = loop.lib.process(shot, loop.wanted); }), 0u);
        loop.cam.apply(sim::copy_of(answers));
    }
}

}  // namespace
}  // namespace zeq::test
