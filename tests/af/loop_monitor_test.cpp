// Continuous focus watching a settled scene: it holds still while nothing changes and searches
// again when the subject moves.
#include "tests/af/loop_fixture.h"

namespace zeq::test {
namespace {

// All frame uses but still, which is covered below as a request that follows continuous focus.
constexpr std::array watching_uses{oq_zeq_frame_use_preview, oq_zeq_frame_use_continuous,
                                   oq_zeq_frame_use_video};

TEST(FocusMonitor, ASteadySceneKeepsTheLensStillFor400Frames) {
    for (const oq_zeq_frame_use use : watching_uses) {
        SCOPED_TRACE(testing::Message() << "frame use " << use);
        focus_loop loop(use, 300);
        ASSERT_GT(loop.run_until_settled(40), 0);
        // Later frames are held against the position actually reached, not against 300, so even a
        // drift within the usual tolerance of 20 fails.
        const i32 focused = loop.last.lens_position;
        for (int frame = 0; frame < 400; ++frame) {
            const focus_frame f = loop.step();
            ASSERT_EQ(f.results.lens_action, oq_zeq_lens_action_none) << "frame " << frame;
            ASSERT_EQ(f.results.status, oq_zeq_af_status_success);
            ASSERT_EQ(f.lens_position, focused);
        }
    }
}

TEST(FocusMonitor, AStillRequestAfterContinuousFocusKeepsTheSuccess) {
    focus_loop loop(oq_zeq_frame_use_continuous, 300);
    ASSERT_GT(loop.run_until_settled(40), 0);
    const i32 focused = loop.last.lens_position;
    // The same library instance goes on with its state, so the still request meets a focus already
    // found and must neither search again nor move.
    loop.wanted.set_frame_use(oq_zeq_frame_use_still);
    for (int frame = 0; frame < 40; ++frame) {
        const focus_frame f = loop.step();
        EXPECT_EQ(f.results.status, oq_zeq_af_status_success);
        EXPECT_EQ(f.results.lens_action, oq_zeq_lens_action_none);
        EXPECT_EQ(f.lens_position, focused);
    }
}

TEST(FocusMonitor, ASubjectThatMovesIsRefocusedAfterFiveFrames) {
    struct move {
        float from;
        float to;
    };
    for (const oq_zeq_frame_use use : watching_uses) {
        // Both directions are tried, as the new peak may lie nearer or farther than the position
        // at rest.
        for (const move m : {move{250, 350}, move{350, 250}}) {
            SCOPED_TRACE(testing::Message() << "frame use " << use << ", from " << m.from);
            focus_loop loop(use, m.from);
            ASSERT_GT(loop.run_until_settled(40), 0);
            loop.run(10);
            loop.set_peak(m.to);
            // The scene has already changed in the first of these frames, yet the old success must
            // stand for five of them; the sixth, below, has to be searching.
            for (int frame = 1; frame <= 5; ++frame) {
                const focus_frame f = loop.step();
                EXPECT_EQ(f.results.status, oq_zeq_af_status_success) << "frame " << frame;
                EXPECT_EQ(f.results.lens_action, oq_zeq_lens_action_none);
            }
            EXPECT_TRUE(is_searching(loop.step().results.status));
            // The frame before was searching and therefore not settled, so this waits for a new
            // rest and cannot end on the old one.
            ASSERT_GT(loop.run_until_settled(40), 0);
            EXPECT_EQ(loop.last.results.status, oq_zeq_af_status_success);
            EXPECT_LE(std::abs(static_cast<float>(loop.last.lens_position) - m.to), 20);
        }
    }
}

// Video in the dark gives up searching, and waits at the hyperfocal side of infinity.
TEST(FocusMonitor, DarkVideoNeverSearchesAndParksNearInfinity) {
    // The lens starts right on the peak, so coming to rest near 175 shows that it was sent away in
    // spite of a sharp subject.
    focus_loop loop(oq_zeq_frame_use_video, 300, 300);
    loop.cam.world.lux = 10;
    for (int frame = 0; frame < 100; ++frame)
        EXPECT_FALSE(is_searching(loop.step().results.status));
    // Counts the move requests over all 100 frames, so wandering back and forth fails even if the
    // lens ends in the right place.
    EXPECT_LE(loop.moves, 4);
    EXPECT_NEAR(loop.last.lens_position, 175, 5);
    EXPECT_EQ(loop.last.results.lens_action, oq_zeq_lens_action_none);
}

// A frame exposed while the lens may still travel says nothing about any position.
TEST(FocusMonitor, FramesDuringTheLensTravelAreSkipped) {
    focus_loop loop(oq_zeq_frame_use_preview, 300);
    ASSERT_GT(
        loop.run_until(
            [](const focus_frame& f) { return f.results.lens_action == oq_zeq_lens_action_move; },
            20),
        0);
    const oq_zeq_af_results sent = loop.last.results;
    sim::frame shot = loop.cam.capture();
    // The frame claims to be at the target already; only the time since the move tells the library
    // that the lens may still be under way.
    shot.lens = {sent.next_lens_position, shot.timestamp_us};
    // 24000 us is the last travel time that is still skipped, and 24001 us below is the first that
    // counts. A skipped frame repeats the earlier answer but asks for no move.
    for (const u64 travelled_us : {0U, 10000U, 24000U}) {
        // Worked out anew from each frame's own time, so the travel time stays exact however far
        // the frame has been advanced.
        shot.lens.move_timestamp_us = shot.timestamp_us - travelled_us;
        const oq_zeq_af_results r = *loop.lib.process(shot, loop.wanted).af;
        EXPECT_EQ(r.lens_action, oq_zeq_lens_action_none);
        EXPECT_EQ(r.status, sent.status);
        EXPECT_EQ(r.next_lens_position, sent.next_lens_position);
        EXPECT_EQ(r.focus_distance_mm, sent.focus_distance_mm);
        shot.advance(1000);
    }
    shot.lens.move_timestamp_us = shot.timestamp_us - 24001;
    const oq_zeq_af_results arrived = *loop.lib.process(shot, loop.wanted).af;
    EXPECT_EQ(arrived.lens_action, oq_zeq_lens_action_move);
    EXPECT_NE(arrived.next_lens_position, sent.next_lens_position);
}

}  // namespace
}  // namespace zeq::test
