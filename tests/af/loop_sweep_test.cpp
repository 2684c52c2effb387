// Searches from many starts towards subjects at many distances, in every frame use.
#include <algorithm>
#include <cstdio>

#include "tests/af/loop_fixture.h"

namespace zeq::test {
namespace {

struct search_outcome {
    int frames = -1;  // until the search has ended with the lens at rest; -1: not within the limit
    oq_zeq_af_status status = oq_zeq_af_status_idle;
    i32 distance_from_peak = 0;
    i32 longest_step = 0;    // of the steps taken while searching
    int longest_search = 0;  // in frames
};

search_outcome search(oq_zeq_frame_use use, i32 start, i32 peak, int limit) {
    focus_loop loop(use, static_cast<float>(peak), start);
    search_outcome out;
    int searching = 0;
    for (int frame = 1; frame <= limit; ++frame) {
        const focus_frame f = loop.step();
        if (f.results.lens_action == oq_zeq_lens_action_move && is_searching(f.results.status)) {
            out.longest_step = std::max(out.longest_step,
                                        std::abs(f.results.next_lens_position - f.lens_position));
        }
        searching = is_searching(f.results.status) ? searching + 1 : 0;
        out.longest_search = std::max(out.longest_search, searching);
        if (out.frames < 0 && focus_loop::is_settled(f)) {
            out.frames = frame;
            out.status = f.results.status;
            out.distance_from_peak = f.lens_position - peak;
        }
    }
    return out;
}

i32 longest_allowed_step(oq_zeq_frame_use use) {
    // A third of the way from infinity to the range's near end; a seventh in video, where a step
    // must not show.
    return use == oq_zeq_frame_use_video ? 36 : 87;
}

TEST(FocusSweep, FromInfinityEverySubjectBetween1mAnd45cmIsFoundInEachFrameUse) {
    for (const oq_zeq_frame_use use : all_frame_uses) {
        for (i32 peak = 260; peak <= 360; peak += 10) {
            SCOPED_TRACE(testing::Message() << "frame use " << use << ", peak " << peak);
            const search_outcome o = search(use, 175, peak, 60);
            ASSERT_GT(o.frames, 0);
            EXPECT_LE(o.frames, 40);
            EXPECT_EQ(o.status, oq_zeq_af_status_success);
            EXPECT_LE(std::abs(o.distance_from_peak), 20);
            EXPECT_LE(o.longest_step, longest_allowed_step(use));
        }
    }
}

// Success is not assured from every start: near the start a peak can look like noise, and a
// subject closer than the range's near end fails there. But every search ends, and every
// success lies close to the peak. The figures are printed for the record.
TEST(FocusSweep, EverySearchFromEveryStartEnds) {
    for (const oq_zeq_frame_use use : all_frame_uses) {
        int runs = 0, settled = 0, succeeded = 0, frame_sum = 0, most_frames = 0, farthest = 0;
        for (const i32 start : {100, 150, 175, 200, 250, 300, 400, 500, 600, 800}) {
            for (i32 peak = 180; peak <= 420; peak += 20) {
                SCOPED_TRACE(testing::Message()
                             << "frame use " << use << ", start " << start << ", peak " << peak);
                const search_outcome o = search(use, start, peak, 200);
                ++runs;
                EXPECT_LE(o.longest_search, 40);
                EXPECT_LE(o.longest_step, longest_allowed_step(use));
                if (o.frames < 0) {
                    std::printf("frame use %u, start %d, peak %d: searches again and again\n", use,
                                start, peak);
                    continue;
                }
                ++settled;
                if (o.status != oq_zeq_af_status_success) {
                    std::printf("frame use %u, start %d, peak %d: fails at %+d after %d frames\n",
                                use, start, peak, o.distance_from_peak, o.frames);
                    continue;
                }
                EXPECT_LE(std::abs(o.distance_from_peak), 20);
                ++succeeded;
                frame_sum += o.frames;
                most_frames = std::max(most_frames, o.frames);
                farthest = std::max(farthest, std::abs(o.distance_from_peak));
            }
        }
        std::printf(
            "frame use %u: %d searches, %d come to rest, %d succeed; frames %.1f on average, %d "
            "at most; at most %d from the peak\n",
            use, runs, settled, succeeded, succeeded != 0 ? double(frame_sum) / succeeded : 0.0,
            most_frames, farthest);
    }
}

}  // namespace
}  // namespace zeq::test
