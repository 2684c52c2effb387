/*
 * Checks how the mains frequency is detected from pulsing light and remembered over restarts.
 * Under such light the closed loop first answers auto, then settles on 50 or 60 Hz and stores one
 * vote per start. Enough equal votes in the exported data become the default of later starts.
 * Frames made by hand and a vote record filled by hand pin down the limits of that path.
 */
#include "ae/flicker.h"

#include "tests/ae/fixture.h"

namespace zeq::test {
namespace {

// As a request, auto asks for detection; as an answer, it says that no frequency has been chosen
// yet.
constexpr oq_zeq_flicker_mode undecided = oq_zeq_flicker_mode_auto;

// As the tests below read it, byte 0 counts the votes, byte 4 holds the learned default, and the
// votes follow from byte 5.
std::vector<u8> stored_record(sim::library& lib) {
    const sim::bytes exported = lib.export_data();
    return read_record<u8>(sim::blob_of(exported), 5);
}

// Light that pulses, and is bright enough for times that are no multiple of either period.
void set_up_flicker(closed_loop& loop, float mains_hz) {
    loop.cam.parts.sensor.grid_height = 60;
    // At 35000 us per frame, 3.5 pulses of 10000 us or 4.2 of 8333 us pass, so the bands move from
    // frame to frame. At 1/30 s exactly four of the shorter pulses would pass, and the bands would
    // stand still.
    loop.cam.parts.sensor.frame_period_us = 35000;
    loop.cam.world.lux = 1400;
    loop.cam.world.mains_hz = mains_hz;
    loop.wanted.ae.flicker_reduction_mode = oq_zeq_flicker_mode_auto;
    loop.cold_start();
}

TEST(AeFlicker, TheTimeBecomesAMultipleOfTheDetectedPeriodForGood) {
    const std::tuple<float, oq_zeq_flicker_mode, i32> cases[] = {
        {50, oq_zeq_flicker_mode_50hz, 10000}, {60, oq_zeq_flicker_mode_60hz, 8333}};
    for (const auto& [mains_hz, mode, period_us] : cases) {
        closed_loop loop;
        set_up_flicker(loop, mains_hz);
        EXPECT_EQ(loop.run(5).flicker_reduction_mode, undecided);
        EXPECT_EQ(loop.run(35).flicker_reduction_mode, mode);

        // This swaps 50 and 60. The mode must stay as first detected, and the lower light makes
        // the time longer than one period, so that the check for a multiple means something.
        loop.cam.world.mains_hz = 110 - mains_hz;
        loop.cam.world.lux = 300;
        const oq_zeq_ae_results& results = loop.run(20);
        EXPECT_EQ(results.flicker_reduction_mode, mode);
        EXPECT_GT(exposure_of(results).exposure_time_us, period_us);
        EXPECT_EQ(exposure_of(results).exposure_time_us % period_us, 0);
    }
}

TEST(AeFlicker, TheSeventhStartThatVotesAlikeReplacesTheTunedDefault) {
    sim::camera_module data = sim::standard_module();
    data.tuning->ae->default_flicker_mode = oq_zeq_flicker_mode_50hz;
    closed_loop loop(data);
    for (u8 votes = 1; votes <= 7; ++votes) {
        // Each pass is one start and adds one vote: the first run still shows the tuned 50 Hz, and
        // within 25 frames detection overrides it.
        set_up_flicker(loop, 60);
        EXPECT_EQ(loop.run().flicker_reduction_mode, oq_zeq_flicker_mode_50hz);
        EXPECT_EQ(loop.run(24).flicker_reduction_mode, oq_zeq_flicker_mode_60hz);
        const std::vector<u8> stored = stored_record(loop.lib);
        ASSERT_EQ(stored.size(), 40u);
        EXPECT_EQ(stored[0], votes);
        // Up to six votes leave the learned default open; the seventh fills it, so the first run
        // after the last restart answers 60 Hz at once.
        EXPECT_EQ(stored[4], votes < 7 ? undecided : oq_zeq_flicker_mode_60hz);
        EXPECT_EQ(stored[4u + votes], oq_zeq_flicker_mode_60hz);
        loop.lib.restart();
    }
    EXPECT_EQ(loop.run().flicker_reduction_mode, oq_zeq_flicker_mode_60hz);
}

// A time of 7916 us is too short and 100000 us too long to show flicker, and a frame without its
// grid shows nothing either. The default appears at 7917 us.
TEST(AeFlicker, AFrameThatCannotShowFlickerGivesNeitherDefaultNorVote) {
    open_loop bench(tuned({.default_flicker_mode = oq_zeq_flicker_mode_50hz}));
    oq_exc_sensor_descriptor sensor = sim::sensor_descriptor;
    bench.input.sensor_descriptor = &sensor;
    bench.input.flicker_reduction_mode = oq_zeq_flicker_mode_auto;
    const auto mode_at = [&](i32 time_us, bool has_grid = true) {
        sim::frame shot = grey_frame(100);
        shot.applied.ae = sim::fixed_exposure(time_us);
        if (!has_grid) shot.exposures[0].rgbs = {};
        return bench.run(shot).flicker_reduction_mode;
    };
    EXPECT_EQ(mode_at(7916), undecided);
    EXPECT_EQ(mode_at(100000), undecided);
    EXPECT_EQ(mode_at(7917, false), undecided);
    EXPECT_EQ(mode_at(7917), oq_zeq_flicker_mode_50hz);
    // The input points at this descriptor, so the change reaches the next run. The default is then
    // withdrawn, which shows that it had not been kept as a decision.
    sensor.pixel_clock = 0;
    EXPECT_EQ(mode_at(7917), undecided);
    EXPECT_EQ(stored_record(bench.lib).at(0), 0);
}

// The votes form a ring: with 31 counted, slot 0 holds the newest and slot 1 the oldest. One
// opposing vote in the oldest slot changes nothing, but a newest vote against the majority leaves
// the mode open.
TEST(AeFlicker, ADecisionNeedsTheNewestVoteOnItsSide) {
    ae_persistent_data stored;
    stored.votes.fill(oq_zeq_flicker_mode_50hz);
    stored.vote_count = 31;
    stored.votes[1] = oq_zeq_flicker_mode_60hz;  // the oldest
    EXPECT_EQ(update_flicker_reduction_mode(stored), oq_zeq_flicker_mode_50hz);
    stored.votes[0] = oq_zeq_flicker_mode_60hz;
    EXPECT_EQ(update_flicker_reduction_mode(stored), undecided);
}

}  // namespace
}  // namespace zeq::test
