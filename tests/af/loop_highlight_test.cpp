// Auto focus in a closed loop on a scene with a few clipped, featureless highlights.
#include "tests/af/loop_fixture.h"

namespace zeq::test {
namespace {

// Clips the 3 x 3 cells at each of `corners` (grid cells) to white without any detail.
void add_highlights(sim::frame& shot, std::initializer_list<std::pair<int, int>> corners) {
    // Right and bottom edges are exclusive: the corner {12, 8} fills columns 12 to 14 and rows 8
    // to 10, inside the 16 x 12 grid.
    for (sim::exposure_statistics& exposure : shot.exposures) {
        for (const auto& [left, top] : corners) {
            exposure.rgbs.fill(left, top, left + 3, top + 3, sim::cell_of(255, 255, 255, 250));
            // The responses stay at 2000 and 1600 wherever the lens stands, so these cells add a
            // constant and never point to a peak.
            exposure.response_1.fill(left, top, left + 3, top + 3, 2000);
            exposure.response_2.fill(left, top, left + 3, top + 3, 1600);
        }
    }
}

TEST(FocusHighlights, AFewHighlightsDoNotKeepTheLensFromTheSubjectsPeak) {
    for (const oq_zeq_frame_use use : all_frame_uses) {
        for (const auto& corners : {std::initializer_list<std::pair<int, int>>{{0, 0}},
                                    std::initializer_list<std::pair<int, int>>{{0, 0}, {12, 8}}}) {
            SCOPED_TRACE(testing::Message()
                         << "frame use " << use << ", " << corners.size() << " highlights");
            focus_loop loop(use, 300);
            // Declared outside the loop so that it tells the outcome: a break leaves it at 40 or
            // less, while a lens that never settles leaves it at 41.
            int frame = 1;
            for (; frame <= 40; ++frame) {
                // The parts of a step are spelt out here because the statistics have to be altered
                // between the capture and the processing.
                sim::frame shot = loop.cam.capture();
                add_highlights(shot, corners);
                const sim::results answers = loop.lib.process(shot, loop.wanted);
                ASSERT_NE(answers.af, nullptr);
                // Filled by hand, since step() is not used; is_settled() and the expectations
                // after the loop read it.
                loop.last = {shot.id, shot.lens.position, *answers.af};
                loop.cam.apply(sim::copy_of(answers));
                if (focus_loop::is_settled(loop.last)) break;
            }
            EXPECT_LE(frame, 40);
            EXPECT_EQ(loop.last.results.status, oq_zeq_af_status_success);
            EXPECT_LE(std::abs(loop.last.lens_position - 300), 20);
        }
    }
}

}  // namespace
}  // namespace zeq::test
