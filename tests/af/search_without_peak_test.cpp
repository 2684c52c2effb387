// Where a stopped search leaves the lens when it has found nothing to go to.
#include "tests/af/search_fixture.h"

namespace zeq::test {
namespace {

class SearchWithoutPeak : public focus_fixture {
protected:
    SearchWithoutPeak() {
        search(oq_zeq_af_status_extended_search, towards_near);
        lens_went({0, 0});
        af.lens.previous_lens_position = 180;
        af.search.search_stopped = true;
    }
};

TEST_F(SearchWithoutPeak, AConvergedLocalSearchFailsWhereTheLensWasBefore) {
    af.results.status = oq_zeq_af_status_local_search;
    af.search.search_converged = true;
    handle_local_search_stop(af, 200);
    EXPECT_EQ(af.results.status, oq_zeq_af_status_fail);
    EXPECT_EQ(af.results.next_lens_position, 180);
    EXPECT_EQ(af.results.lens_action, oq_zeq_lens_action_move);
}

TEST_F(SearchWithoutPeak, VideoBacksOffTowardsInfinityInFewStepsAfterAnAbandonedSearchTowardsNear) {
    // A third of the reference step (17) is 5. Before 1200 mm (190) the lens stays; beyond it,
    // one step back, three in dim light (300 lux or less) from 950 mm (197) on, and six after a
    // reverse pass.
    af.request.frame_use = oq_zeq_frame_use_video;
    struct case_values {
        focus_pass pass;
        i32 position;
        u32 lux;
        i32 next_position;
        i8 steps;
    };
    const case_values cases[] = {
        {focus_pass::forward, 189, 1000, 189, 0}, {focus_pass::forward, 196, 100, 191, 1},
        {focus_pass::forward, 197, 301, 192, 1},  {focus_pass::forward, 197, 300, 192, 3},
        {focus_pass::reverse, 250, 1000, 245, 6},
    };
    for (const case_values& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << ", " << c.lux << " lux");
        af.search.search_direction = towards_near;
        af.search.search_pass = c.pass;
        af.scene.lux_history.at(af.frame_counter) = c.lux;
        af.approach = {};
        handle_extended_search_stop(af, c.position);

        EXPECT_EQ(af.results.status, oq_zeq_af_status_idle);
        EXPECT_EQ(af.results.next_lens_position, c.next_position);
        EXPECT_EQ(af.approach.adjustment_steps_left, c.steps);
        if (c.steps != 0) {
            EXPECT_EQ(af.approach.adjustment_step, 5);
            EXPECT_EQ(af.search.search_direction, towards_far);
        }
    }
}

}  // namespace
}  // namespace zeq::test
