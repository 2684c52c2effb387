// A local search that has turned once and steps on into an end of the lens range: it ends there,
// whether the windows have followed the lens or not.
#include "tests/af/search_fixture.h"

namespace zeq::test {
namespace {

struct range_end_case {
    const char* what;
    i32 position;  // the lens came from 15 steps nearer, towards infinity
    bool windows_responded;
    oq_zeq_af_status status;
    bool converged;
    i32 failed_searches;  // 2 before
    i32 next_position;
};

class SearchIntoRangeEnd : public focus_fixture,
                           public testing::WithParamInterface<range_end_case> {
protected:
    SearchIntoRangeEnd() { hold_values(1000, 800); }

    // No window's value has varied in this pass.
    void flatten_courses() {
        for (woi_record& window : af.wois) {
            window.course = {.fv_high = 1000,
                             .fv_low = 1000,
                             .fv_low_2 = 800,
                             .peak_fv = 1000,
                             .peak_fv_2 = 800};
        }
    }
};

// Towards infinity the far end begins 3 % of the way from the mechanical stop (100) to 85 mm (400);
// the near end is the end of the range (430). A far end that the windows saw is a success at the
// stop, a near end one a failure where the lens stands; without the windows the search is given up
// where the lens stands.
INSTANTIATE_TEST_SUITE_P(Ends, SearchIntoRangeEnd,
                         testing::Values(range_end_case{"far end, seen", 105, true,
                                                        oq_zeq_af_status_success, true, 0, 100},
                                         range_end_case{"near end, seen", 430, true,
                                                        oq_zeq_af_status_fail, true, 0, 430},
                                         range_end_case{"near end, unseen", 430, false,
                                                        oq_zeq_af_status_idle, false, 2, 430}));

TEST_P(SearchIntoRangeEnd, EndsAtTheRangeEndItRanInto) {
    const range_end_case& c = GetParam();
    SCOPED_TRACE(c.what);
    if (!c.windows_responded) flatten_courses();
    af.search.search_direction = towards_far;
    af.search.previous_search_direction = towards_far;
    af.search.direction_consistency = -1;  // turned on the last frame, steps on now
    af.search.local_search_flags = local_step_taken;
    af.search.failed_search_count = 2;
    lens_went({c.position, c.position + 15});
    af.results.next_lens_position = c.position;
    do_local_search(af, c.position);

    EXPECT_EQ(af.search.direction_consistency, 0);
    EXPECT_EQ(af.results.status, c.status);
    EXPECT_EQ(af.search.search_converged, c.converged);
    EXPECT_EQ(af.search.search_stopped, !c.converged);
    EXPECT_EQ(af.search.failed_search_count, c.failed_searches);
    EXPECT_EQ(af.results.next_lens_position, c.next_position);
    EXPECT_EQ(af.results.lens_action, oq_zeq_lens_action_move);
}

}  // namespace
}  // namespace zeq::test
