// Video glides the lens back after a search that stopped before it converged on its chosen peak.
#include "tests/af/search_fixture.h"

namespace zeq::test {
namespace {

class InterruptedApproach : public focus_fixture {
protected:
    InterruptedApproach() {
        search(oq_zeq_af_status_extended_search, towards_near);
        validate_all();
        af.request.frame_use = oq_zeq_frame_use_video;
        af.peaks.chosen_woi = 3;
    }
};

TEST_F(InterruptedApproach, StepsBackTowardsTheChosenPeakInQuarterReferenceSteps) {
    // A quarter of the reference step (17) is 4. Short of 1200 mm (190), with few windows falling,
    // one step; further in, as many as the way to the peak takes, but six at most.
    struct case_values {
        i32 position, peak;
        i32 falling;  // windows whose value fell clearly
        i32 step;
        i8 steps;
    };
    const case_values cases[] = {
        {185, 100, 0, 4, 1},  {185, 100, 8, 14, 6},  // 85 / 4 = 21 steps, spread as 6 of 14
        {250, 230, 0, 4, 5},  {250, 240, 0, 4, 3},   // 2.5 rounds up
        {250, 150, 0, 17, 6},                        // 25 steps of 4 as 6 of 16.7
    };
    for (const case_values& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " to " << c.peak);
        af.search.search_direction = towards_near;
        woi(3).peaks.peak_position = c.peak;
        af.common.fv_decrease_counts.medium = c.falling;
        begin_video_approach(af, c.position);

        EXPECT_EQ(af.approach.adjustment_step, c.step);
        EXPECT_EQ(af.approach.adjustment_steps_left, c.steps);
        EXPECT_EQ(af.search.search_direction, towards_far);
        EXPECT_EQ(af.results.next_lens_position, c.position - af.approach.adjustment_step);
    }
}

TEST_F(InterruptedApproach, StaysAfterASearchTowardsInfinity) {
    af.search.search_direction = towards_far;
    woi(3).peaks.peak_position = 300;
    begin_video_approach(af, 250);
    EXPECT_EQ(af.approach.adjustment_step, 0);
    EXPECT_EQ(af.approach.adjustment_steps_left, 0);
    EXPECT_EQ(af.results.next_lens_position, 250);
}

}  // namespace
}  // namespace zeq::test
