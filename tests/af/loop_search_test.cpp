// How a search starts, steps and ends, through the exported call in a closed loop.
#include <algorithm>
#include <set>

#include "tests/af/loop_fixture.h"

namespace zeq::test {
namespace {

// The 255 positions lie between infinity at 175 and the end of the range at 430. Still and
// continuous share the default.
i32 reference_step(oq_zeq_frame_use use) {
    // The way from infinity to the range's near end (255) by the frame use's divisor.
    switch (use) {
        case oq_zeq_frame_use_preview:
            return 16;
        case oq_zeq_frame_use_video:
            return 12;
        default:
            return 17;
    }
}

TEST(FocusStart, FiveQuietFramesThenAFirstStepTowardsTheFartherPartOfTheRange) {
    for (const oq_zeq_frame_use use : all_frame_uses) {
        // 253 and 254 lie on either side of the turning point: from 253 the first step goes up,
        // from 254 it goes down, although the peak at 290 is above both.
        for (const i32 start : {120, 175, 253, 254, 330}) {
            SCOPED_TRACE(testing::Message() << "frame use " << use << ", start " << start);
            focus_loop loop(use, 290, start);
            for (int frame = 1; frame <= 5; ++frame) {
                const focus_frame f = loop.step();
                EXPECT_EQ(f.results.status, oq_zeq_af_status_idle);
                EXPECT_EQ(f.results.lens_action, oq_zeq_lens_action_none);
            }
            const focus_frame first = loop.step();
            EXPECT_EQ(first.results.status, oq_zeq_af_status_local_search);
            ASSERT_EQ(first.results.lens_action, oq_zeq_lens_action_move);
            // No move was asked for before, so the lens still stands at `start`. Multiplying by
            // `towards` makes a step in the expected direction positive: from 254 to 238 is -16,
            // which counts as 16 and lies within 7 to 32 for preview.
            const i32 step = first.results.next_lens_position - start;
            const i32 towards = start <= 253 ? 1 : -1;  // up is nearer
            EXPECT_GE(step * towards, 7);
            EXPECT_LE(step * towards, 2 * reference_step(use));
        }
    }
}

TEST(FocusVideo, ReportsSuccessFirstAndThenApproachesInAtMostSixEqualSteps) {
    for (const float peak : {260.0f, 300.0f, 340.0f}) {
        SCOPED_TRACE(testing::Message() << "peak " << peak);
        focus_loop loop(oq_zeq_frame_use_video, peak);
        // Stops at the first success, which in video comes while the lens is still away from the
        // peak; the approach is followed from that very frame.
        const int found = loop.run_until(
            [](const focus_frame& f) { return f.results.status == oq_zeq_af_status_success; }, 40);
        ASSERT_GT(found, 0);
        std::set<i32> steps;
        focus_frame f = loop.last;
        int moves = 0;
        // Lets a seventh move through before stopping, so that too many moves fail the check below
        // instead of looping on.
        for (; f.results.lens_action == oq_zeq_lens_action_move && moves <= 6; f = loop.step()) {
            EXPECT_EQ(f.results.status, oq_zeq_af_status_success);
            // Differences keep their sign, so a single entry in the set means equal steps all in
            // one direction.
            steps.insert(f.results.next_lens_position - f.lens_position);
            ++moves;
        }
        EXPECT_GE(moves, 1);
        EXPECT_LE(moves, 6);
        EXPECT_EQ(steps.size(), 1U);
        EXPECT_TRUE(focus_loop::is_settled(f));
        EXPECT_LE(std::abs(static_cast<float>(f.lens_position) - peak), 20);
    }
}

TEST(FocusFlatScene, NeverSucceedsAndFailsAtInfinity) {
    struct case_ {
        oq_zeq_frame_use use;
        int frame_limit;
    };
    for (const case_ c :
         {case_{oq_zeq_frame_use_preview, 100}, case_{oq_zeq_frame_use_continuous, 100},
          case_{oq_zeq_frame_use_video, 100}, case_{oq_zeq_frame_use_still, 31}}) {
        SCOPED_TRACE(testing::Message() << "frame use " << c.use);
        focus_loop loop(c.use, 300);
        loop.make_flat();
        const int ended = loop.run_until(
            [](const focus_frame& f) {
                // Checked inside the predicate so that each frame on the way is covered, not just
                // the last.
                EXPECT_NE(f.results.status, oq_zeq_af_status_success);
                return focus_loop::is_settled(f);
            },
            c.frame_limit);
        ASSERT_GT(ended, 0);
        // A settled loop may have succeeded or failed, so the status has to be checked apart from
        // it.
        EXPECT_EQ(loop.last.results.status, oq_zeq_af_status_fail);
        EXPECT_EQ(loop.last.lens_position, 175);
        // A new search may begin in these frames, but it must not end in success either.
        for (int frame = 0; frame < 30; ++frame)
            EXPECT_NE(loop.step().results.status, oq_zeq_af_status_success);
    }
}

}  // namespace
}  // namespace zeq::test
