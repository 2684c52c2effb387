/*
 * Checks when the flash fires, how strongly, and which exposure total goes with it. Most tests
 * feed frames made by hand to an open loop, so the test itself writes the flash state that a frame
 * was taken with. A still can pass from no flash through pre-flash to main flash, so tests that
 * walk this sequence depend on the order of their runs, while the cases of a table each get a new
 * bench. One test skips the exported call and hands a prepared state straight to the power
 * calculation.
 */
#include "ae/flash.h"

#include "tests/ae/fixture.h"

namespace zeq::test {
namespace {

// A frame that is on target at this total, and was taken with this flash.
sim::frame frame_at(i32 total, oq_zeq_flash_status flash = oq_zeq_flash_status_off) {
    // Level 127 is the target level, so metering this frame asks for the very total it was taken
    // with. That lets a test choose the measured total directly.
    sim::frame shot = grey_frame(127);
    shot.applied.ae = sim::fixed_exposure(total);
    shot.applied.ae->flashes = {{flash, 100}};
    return shot;
}

TEST(AeFlash, ADarkStillGoesThroughPreFlashToMainFlash) {
    closed_loop loop;
    loop.cam.world.lux = 20;
    loop.cam.world.background.distance_mm = 1000;
    loop.cold_start();
    // The total is copied out as a number before the mode changes, so it stays the reading without
    // flash.
    const i32 ambient = total_of(loop.run(40));

    loop.wanted.ae.flash_mode = oq_zeq_flash_mode_auto;
    loop.wanted.set_frame_use(oq_zeq_frame_use_still);
    const oq_zeq_ae_results& pre = loop.run();
    // `pre` is a reference into the results and not a copy, so its checks come before the next
    // run.
    ASSERT_EQ(pre.flash_count, 2u);
    EXPECT_EQ(pre.flashes[0].status, oq_zeq_flash_status_pre);
    EXPECT_EQ(pre.flashes[1].status, oq_zeq_flash_status_pre);
    EXPECT_EQ(pre.flashes[0].power_percent, 100);
    EXPECT_EQ(pre.flashes[1].power_percent, 0);
    // The first pre-flash gets an eighth of the ambient total; ambient / 800 is a tolerance of 1 %
    // of that.
    EXPECT_NEAR(total_of(pre), ambient / 8.0, ambient / 800.0);
    EXPECT_EQ(loop.run().flashes[0].status, oq_zeq_flash_status_main);

    // The preview carries on from the last frame without flash.
    loop.wanted.set_frame_use(oq_zeq_frame_use_preview);
    EXPECT_EQ(loop.run().flashes[0].status, oq_zeq_flash_status_torch);
}

// For an automatic still the limit lies at a total of 100000: that total gives no flash, 100001
// gives a pre-flash. A frame already lit by a pre-flash leads to the main flash even at 1000, far
// below the limit. Video gets a torch, and an unknown frame use gets no flash even when the mode
// is on.
TEST(AeFlash, ModeUseAndLightDecide) {
    // This frame carries no flash entry at all, unlike one that reports a flash that was off. A
    // still with the flash on then goes straight to the main flash.
    sim::frame silent = frame_at(1000);
    silent.applied.ae->flashes.clear();
    const struct {
        oq_zeq_flash_mode mode;
        oq_zeq_frame_use use;
        sim::frame shot;
        oq_zeq_flash_status expected;
    } cases[] = {
        {oq_zeq_flash_mode_auto, oq_zeq_frame_use_still, frame_at(100000), oq_zeq_flash_status_off},
        {oq_zeq_flash_mode_auto, oq_zeq_frame_use_still, frame_at(100001), oq_zeq_flash_status_pre},
        {oq_zeq_flash_mode_auto, oq_zeq_frame_use_still, frame_at(1000, oq_zeq_flash_status_pre),
         oq_zeq_flash_status_main},
        {oq_zeq_flash_mode_off, oq_zeq_frame_use_still, frame_at(200000), oq_zeq_flash_status_off},
        {oq_zeq_flash_mode_on, oq_zeq_frame_use_video, frame_at(1000), oq_zeq_flash_status_torch},
        {oq_zeq_flash_mode_on, oq_zeq_frame_use_still, silent, oq_zeq_flash_status_main},
        {oq_zeq_flash_mode_on, oq_zeq_frame_use{7}, frame_at(1000), oq_zeq_flash_status_off},
    };
    for (const auto& each : cases) {
        // `each` is a reference into the array, so the difference of the pointers is the row
        // number that a failure prints.
        SCOPED_TRACE(&each - cases);
        open_loop bench;
        bench.input.flash_mode = each.mode;
        bench.input.frame_use = each.use;
        const oq_zeq_flash_parameters& flash = bench.run(each.shot).flashes[0];
        EXPECT_EQ(flash.status, each.expected);
        EXPECT_EQ(flash.power_percent, each.expected == oq_zeq_flash_status_off ? 0 : 100);
    }
}

// 50000 us at ISO 400, which is a gain of 4, make a total of 200000. Metering that total would
// fire an automatic flash, yet with manual values the automatic mode stays off, and the mode that
// is on skips the pre-flash.
TEST(AeFlash, AManualExposureNeedsNoPreFlashAndGetsNoAutomaticFlash) {
    const std::tuple<oq_zeq_flash_mode, oq_zeq_frame_use, oq_zeq_flash_status> cases[] = {
        {oq_zeq_flash_mode_on, oq_zeq_frame_use_still, oq_zeq_flash_status_main},
        {oq_zeq_flash_mode_on, oq_zeq_frame_use_preview, oq_zeq_flash_status_torch},
        {oq_zeq_flash_mode_auto, oq_zeq_frame_use_still, oq_zeq_flash_status_off},
    };
    for (const auto& [mode, use, expected] : cases) {
        open_loop bench;
        bench.input.flash_mode = mode;
        bench.input.frame_use = use;
        bench.input.manual_exposure_time_us = 50000;
        bench.input.manual_iso = 400;
        const oq_zeq_ae_results& results = bench.run(frame_at(200000));
        EXPECT_EQ(results.flashes[0].status, expected);
        EXPECT_EQ(total_of(results), 200000);
        EXPECT_TRUE(results.exposures[0].converged);
    }
}

// The first frame starts pre-flash one, and running it again does not count. The next frame was
// lit by a pre-flash but is still -0.6 from convergence, so a second one follows. With the limit
// of 2 used up, the third frame gets the main flash although it is just as far off.
TEST(AeFlash, ThePreFlashIsRepeatedWhileFarOffUpToItsLimit) {
    open_loop bench(tuned({.preflash_limit = 2}));
    bench.input.flash_mode = oq_zeq_flash_mode_on;
    bench.input.frame_use = oq_zeq_frame_use_still;
    bench.run(frame_at(1000));
    // The limit counts frames, not runs.
    EXPECT_EQ(bench.run().flashes[0].status, oq_zeq_flash_status_pre) << "the same frame again";
    sim::frame far_off = frame_at(1000, oq_zeq_flash_status_pre);
    far_off.applied.ae->exposures[0].distance_from_convergence = -0.6f;
    EXPECT_EQ(bench.run(far_off).flashes[0].status, oq_zeq_flash_status_pre);
    EXPECT_EQ(bench.planned().at(0), 1000u);  // only the first is shortened
    EXPECT_EQ(bench.run(far_off).flashes[0].status, oq_zeq_flash_status_main);
}

// Frames are 33333 us apart. The seventh still frame comes 6 x 33333 = 199998 us after the first,
// just inside 200000 us, and the eighth comes at 233331 us, so it gets the pre-flash.
TEST(AeFlash, RedEyeLightLastsAFifthOfASecond) {
    open_loop bench(tuned({.feature_flags = sim::ae_red_eye_preflash}));
    bench.input.flash_mode = oq_zeq_flash_mode_on;
    for (int capture = 0; capture < 2; ++capture) {
        // The preview run between the captures ends the first sequence; without it the second
        // capture would not start again with the red eye light.
        bench.input.frame_use = oq_zeq_frame_use_preview;
        bench.run(frame_at(1000));
        bench.input.frame_use = oq_zeq_frame_use_still;
        for (int frame = 1; frame <= 8; ++frame) {
            EXPECT_EQ(bench.run(frame_at(1000)).flashes[0].status,
                      frame <= 7 ? oq_zeq_flash_status_red_eye : oq_zeq_flash_status_pre);
        }
    }
}

// Half of the columns have the highlight level and the rest have level 6. With luminances one
// less, 161 gives 160 / 5 = 32, which is enough, and 160 gives 159 / 5 = 31.8, which is not.
TEST(AeFlash, FillInNeedsAContrastOf32) {
    const auto status = [](u8 highlight) {
        open_loop bench(tuned({.feature_flags = sim::ae_fill_in_flash}));
        bench.input.flash_mode = oq_zeq_flash_mode_auto;
        // The luminances are one less.
        return bench.run(grey_frame(6, 20, highlight)).flashes[0].status;
    };
    EXPECT_EQ(status(161), oq_zeq_flash_status_torch);
    EXPECT_EQ(status(160), oq_zeq_flash_status_off);
}

TEST(AeFlash, TheFirstPreFlashIsShorterForNearAndDarkScenes) {
    ae_state ae;
    ae.flash.preflash_frames = 1;
    // The shortening starts from this remembered total and not from the 90000 passed in: the
    // bright, distant scene gets back exactly 80000.
    ae.totals.last_totals[0] = 80000;
    const auto shortened = [&](i32 lux, u16 distance_mm) {
        i32 total = 90000;
        // The return value is the power; the total is passed by reference and overwritten with the
        // shortened one.
        EXPECT_EQ(calculate_flash_power(ae, oq_zeq_flash_status_pre, lux, distance_mm, total), 100);
        return total;
    };
    // The strongest shortening is to an eighth: 80000 / 8 = 10000. In between, the factors for
    // light and distance multiply, so 80000 x 0.625 x 0.6 = 30000.
    EXPECT_EQ(shortened(80, 50), 10000);
    EXPECT_EQ(shortened(3000, 3000), 80000);
    EXPECT_NEAR(shortened(1550, 668), 80000 * 0.625 * 0.6, 1);
    // A held total takes the place of the remembered one: 8000 / 8 = 1000.
    ae.flash.assist_light_hold_total = 8000;
    EXPECT_EQ(shortened(0, 0), 1000);
}

TEST(AeFlash, AtMostTwoEmittersShareThePowerByTheScenesColour) {
    sim::camera_module data = sim::standard_module();
    // A copy and not a reference, because adding to the list may move its elements.
    const sim::flash_color warm = data.cmc->flash_emitters->back();
    data.cmc->flash_emitters->push_back(warm);
    open_loop bench(data);
    bench.input.flash_mode = oq_zeq_flash_mode_on;
    sim::frame shot = frame_at(10000);
    // The frame's white balance is set to the white point of the warm emitter, so nearly all of
    // the power should go to that one.
    shot.applied.awb.emplace().final_r_per_g = from_fixed<10>(warm.white_point.r_per_g);
    shot.applied.awb->final_b_per_g = from_fixed<10>(warm.white_point.b_per_g);

    const oq_zeq_ae_results& results = bench.run(shot);
    ASSERT_EQ(results.flash_count, 2u);
    EXPECT_EQ(results.flashes[0].power_percent, 0);
    EXPECT_GE(results.flashes[1].power_percent, 99);

    // An empty list of emitters means no flash at all, while a module without camera data still
    // reports one.
    data.cmc->flash_emitters->clear();
    open_loop without_emitters(data);
    without_emitters.input.flash_mode = oq_zeq_flash_mode_on;
    EXPECT_EQ(without_emitters.run(shot).flash_count, 0u);
}

}  // namespace
}  // namespace zeq::test
