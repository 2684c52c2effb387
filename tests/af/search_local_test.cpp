// Whole frames of the two searches, on windows whose focus values have stopped changing.
#include "tests/af/search_fixture.h"

namespace zeq::test {
namespace {

class SearchFrame : public focus_fixture {
protected:
    SearchFrame() { hold_values(1000, 800); }

    // The reverse pass lists no peak that the forward pass did not.
    void without_peaks() { af.search.search_pass = focus_pass::reverse; }

    void at(i32 position, i32 previous) {
        lens_went({position, previous});
        af.results.next_lens_position = position;
    }
};

// At the near end the peak counts as passed: towards near for the second time, with no window
// to go to, the search gives up where it is.
TEST_F(SearchFrame, GivesUpWithoutAPeakAfterPassingOneBothWays) {
    without_peaks();
    at(430, 420);
    af.search.direction_consistency = -1;
    do_local_search(af, 430);

    EXPECT_EQ(af.search.out_of_range, lens_limit::near_end);
    EXPECT_EQ(af.search.direction_consistency, -2);
    EXPECT_EQ(af.results.status, oq_zeq_af_status_idle);
    EXPECT_TRUE(af.search.search_stopped);
    EXPECT_FALSE(af.search.search_converged);
    EXPECT_EQ(af.search.failed_search_count, 1);
    EXPECT_EQ(af.results.next_lens_position, 430);
}

TEST_F(SearchFrame, GivesUpWithoutAPeakJustPassed) {
    without_peaks();
    at(430, 420);
    af.search.direction_consistency = 1;
    do_local_search(af, 430);

    EXPECT_EQ(af.search.direction_consistency, 0);
    EXPECT_EQ(af.results.status, oq_zeq_af_status_idle);
    EXPECT_EQ(af.search.failed_search_count, 1);
    EXPECT_EQ(af.results.next_lens_position, 420);
    EXPECT_EQ(af.results.lens_action, oq_zeq_lens_action_move);
}

TEST_F(SearchFrame, HandsOverToTheExtendedSearchAfterTwoFramesWithoutAPeak) {
    at(300, 280);
    af.search.direction_consistency = 1;
    af.search.local_search_flags = local_initial | local_step_taken;
    do_local_search(af, 300);

    EXPECT_EQ(af.search.direction_consistency, 2);
    EXPECT_EQ(af.results.status, oq_zeq_af_status_extended_search);
    EXPECT_EQ(af.search.local_search_flags, local_step_taken);
    EXPECT_GT(af.results.next_lens_position, 300);
    EXPECT_EQ(af.results.lens_action, oq_zeq_lens_action_move);
}

// Towards infinity at the near end nothing passes; the frame before had.
TEST_F(SearchFrame, TurnsAtOnceAtTheNearEndBeforeTheFirstStep) {
    af.search.search_direction = towards_far;
    af.search.previous_search_direction = towards_far;
    af.search.local_search_flags = local_initial;
    af.search.direction_consistency = -1;
    at(430, 420);
    do_local_search(af, 430);

    EXPECT_EQ(af.search.direction_consistency, 0);
    EXPECT_EQ(af.results.status, oq_zeq_af_status_local_search);
    EXPECT_EQ(af.search.search_direction, towards_near);
    EXPECT_EQ(af.results.next_lens_position, 430 + 4 * 17 / 3);
    EXPECT_EQ(af.search.local_search_flags, 0);
}

TEST_F(SearchFrame, TurnsBackOneFrameAtAPeakPassedBeforeTheFirstStep) {
    af.search.local_search_flags = local_initial;
    at(430, 420);
    do_local_search(af, 430);

    EXPECT_EQ(af.search.direction_consistency, -1);
    EXPECT_EQ(af.search.search_direction, towards_far);
    EXPECT_EQ(af.results.status, oq_zeq_af_status_local_search);
    EXPECT_EQ(af.results.next_lens_position, 420);
    EXPECT_EQ(af.search.reverse_start_position, 430);
}

// Having probed both sides of the far part, it would go back to the peak of the last turn.
TEST_F(SearchFrame, GivesUpWhenNoPeakWasSavedAtTheLastTurn) {
    af.search.search_direction = towards_far;
    af.search.previous_search_direction = towards_far;
    af.search.direction_consistency = -1;
    af.results.lens_action = oq_zeq_lens_action_none;
    at(250, 260);
    do_local_search(af, 250);

    EXPECT_EQ(af.search.direction_consistency, 0);
    EXPECT_EQ(af.results.status, oq_zeq_af_status_idle);
    EXPECT_TRUE(af.search.search_stopped);
    EXPECT_EQ(af.search.failed_search_count, 1);
    EXPECT_EQ(af.results.next_lens_position, 250);
    EXPECT_EQ(af.results.lens_action, oq_zeq_lens_action_none);
}

// ---- Whether the peak has been passed towards infinity

class PeakPassToFar : public SearchFrame {
protected:
    PeakPassToFar() {
        af.search.search_direction = towards_far;
        af.scene.exposure_history.at(af.frame_counter) = 10000;
    }
};

TEST_F(PeakPassToFar, SeesThePeakPassedBeyondInfinityOnlyWithEvidence) {
    at(150, 160);
    EXPECT_EQ(analyze_forward_peak_pass_to_far(af, 150), 0);
    af.search.out_of_range = lens_limit::far_end;
    EXPECT_EQ(analyze_forward_peak_pass_to_far(af, 150), passed_beyond_infinity);
    af.search.out_of_range = lens_limit::none;
    at(150, 300);  // a step as long as the way left to 0
    EXPECT_EQ(analyze_forward_peak_pass_to_far(af, 150), passed_beyond_infinity);
    at(175, 400);
    EXPECT_EQ(analyze_forward_peak_pass_to_far(af, 175), 0);
}

TEST_F(PeakPassToFar, GivesEachKindOfEvidenceItsReason) {
    at(250, 260);
    af.ratio.peak_window_count = 4;  // more than a quarter
    af.ratio.peak_window_secondary_count = 1;
    EXPECT_EQ(analyze_forward_peak_pass_to_far(af, 250), passed_sharp_windows_fall);

    af.ratio.woi_state_counts[woi_at_peak] = 8;  // more than half
    EXPECT_EQ(analyze_forward_peak_pass_to_far(af, 250),
              passed_sharp_windows_fall | passed_windows_at_peak);

    af.ratio = {};
    af.peaks.counters.peak_counter_a = 4;
    EXPECT_EQ(analyze_forward_peak_pass_to_far(af, 250), 0);  // none above the bottom row
    af.peaks.counters.peak_counter_c = 1;
    EXPECT_EQ(analyze_forward_peak_pass_to_far(af, 250), passed_clear_peaks);

    af.peaks.counters = {};
    af.common.fv_decrease_counts.medium = 6;  // more than a third fall, without the ratios' word
    EXPECT_EQ(analyze_forward_peak_pass_to_far(af, 250), passed_values_fall);
    af.search.near_start = true;  // then it is the wrong way rather than a peak
    EXPECT_EQ(analyze_forward_peak_pass_to_far(af, 250), 0);
    EXPECT_EQ(analyze_forward_peak_pass_to_far(af, 197), passed_values_fall);
}

TEST_F(SearchFrame, FinalisesAStoppedExtendedSearchWithoutLookingForThePeak) {
    af.results.status = oq_zeq_af_status_extended_search;
    af.search.search_direction = towards_far;
    af.search.previous_search_direction = towards_far;
    af.search.peak_pass_reasons = 0x40;
    af.scene.motion_history.at(af.frame_counter) = 90;
    at(250, 260);
    do_extended_search(af, 250);

    EXPECT_EQ(af.search.extended_search_iterations, 1);
    EXPECT_TRUE(af.search.search_stopped);
    EXPECT_EQ(af.search.peak_pass_reasons, 0x40);
    EXPECT_EQ(af.results.status, oq_zeq_af_status_idle);
    EXPECT_EQ(af.results.next_lens_position, 250);  // beyond infinity it would have gone back
}

}  // namespace
}  // namespace zeq::test
