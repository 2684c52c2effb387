// A local search that has turned once and steps on: into an end of the lens range, or, having seen
// both sides of the far part, back to the peak it saw at the turn.
#include "tests/af/search_fixture.h"

namespace zeq::test {
namespace {

// No window's value has varied in this pass, so none followed the lens.
void flatten_courses(af_state& af) {
    for (woi_record& window : af.wois) {
        window.course = {
            .fv_high = 1000, .fv_low = 1000, .fv_low_2 = 800, .peak_fv = 1000, .peak_fv_2 = 800};
    }
}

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
    if (!c.windows_responded) flatten_courses(af);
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

// The lens went from 260 to 250, towards infinity and into the far part of the range, after a turn
// at which window 3's peaks were saved: 240 by the first filter, 236 by the second.
class BackToSavedPeak : public focus_fixture {
protected:
    BackToSavedPeak() {
        hold_values(1000, 800);
        af.search.search_direction = towards_far;
        af.search.previous_search_direction = towards_far;
        af.search.direction_consistency = -1;
        lens_went({250, 260});
        af.results.next_lens_position = 250;
        af.peaks.saved_chosen_woi = 3;
        woi(3).saved_peak_position = 240;
        woi(3).saved_second_peak_position = 236;
        af.peaks.chosen_woi = 5;
    }
};

TEST_F(BackToSavedPeak, GoesToTheSavedPeakByTheFilterThenChosen) {
    for (const auto& [use_second, peak] : {std::pair{false, 240}, std::pair{true, 236}}) {
        af.search.saved_use_second_filter_peak = use_second;
        do_local_search(af, 250);

        EXPECT_EQ(af.results.status, oq_zeq_af_status_success);
        EXPECT_TRUE(af.search.search_converged);
        EXPECT_EQ(af.search.out_of_range, lens_limit::none);
        EXPECT_EQ(af.results.next_lens_position, peak);
        EXPECT_EQ(af.results.lens_action, oq_zeq_lens_action_move);
        EXPECT_EQ(af.peaks.chosen_woi, no_woi);

        af.search.search_converged = false;
        af.search.direction_consistency = -1;
        af.search.local_search_flags = local_step_taken;
        af.results.status = oq_zeq_af_status_local_search;
    }
}

TEST_F(BackToSavedPeak, GivesUpWhereTheLensStandsWhenNoWindowFollowed) {
    flatten_courses(af);
    do_local_search(af, 250);

    EXPECT_EQ(af.results.status, oq_zeq_af_status_idle);
    EXPECT_TRUE(af.search.search_stopped);
    EXPECT_FALSE(af.search.search_converged);
    EXPECT_EQ(af.results.next_lens_position, 250);
    EXPECT_EQ(af.peaks.chosen_woi, no_woi);
}

}  // namespace
}  // namespace zeq::test
