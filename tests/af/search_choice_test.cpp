// Which window's peak a search ends at, and by which filter.
#include "tests/af/search_fixture.h"

namespace zeq::test {
namespace {

// Gives windows known peaks and checks which of them choose_final_woi settles on. list_peak fills
// in a window and has find_true_peaks list its peak; the choice then shows in chosen_woi and
// use_second_filter_peak, and final_peak_position gives the position that follows from it.
class FinalWindow : public focus_fixture {
protected:
    FinalWindow() {
        search(oq_zeq_af_status_extended_search, towards_far);
        validate_all();
    }

    // A clear peak at `peak`, as blurred by the filter ratio as can be told.
    void list_peak(i32 index, i32 peak, i32 peak_fv_2 = 800) {
        // 1000 / 800 = 1.25 is the fixture's blurred ratio; a peak_fv_2 of 400 gives 2.5, a sharp
        // window.
        woi_record& window = woi(index);
        window.course = {.fv_high = 1000,
                         .fv_low = 500,
                         .peak_fv = 1000,
                         .peak_fv_2 = peak_fv_2,
                         .fv_drop = 500};
        window.stats.fv_1 = 900;
        window.stats.fv_2 = 700;
        peak_at(window, peak);
        ASSERT_TRUE(find_true_peaks(af, window));
    }
};

TEST_F(FinalWindow, AbandonsASearchWithoutAPeakUnlessItHasStoppedAlready) {
    EXPECT_FALSE(choose_final_woi(af, 250));
    EXPECT_TRUE(af.search.search_stopped);
    EXPECT_FALSE(af.search.search_converged);
    EXPECT_EQ(af.search.failed_search_count, 1);

    // True does not mean that a window was found: a search that has already stopped gets it with
    // no_woi, and the failure is not counted again.
    EXPECT_TRUE(choose_final_woi(af, 250));
    EXPECT_EQ(af.search.failed_search_count, 1);
    EXPECT_EQ(af.peaks.chosen_woi, no_woi);
}

TEST_F(FinalWindow, AbandonsADoubtfulPeakUnlessAStillIsRunningOutOfTime) {
    list_peak(1, 250);
    af.peaks.unreliable_peak_mask.add(1);
    EXPECT_FALSE(choose_final_woi(af, 240));

    // The first call stopped the search. Left set, the flag alone could make the next call return
    // true.
    af.search.search_stopped = false;
    af.request.frame_use = oq_zeq_frame_use_still;
    af.still.still_iteration_count = 4;  // more than an eighth of 30
    EXPECT_TRUE(choose_final_woi(af, 240));
    EXPECT_EQ(af.peaks.chosen_woi, 1);
}

TEST_F(FinalWindow, TakesTheNearestOfFewPeaksAsItIs) {
    list_peak(1, 300);
    list_peak(3, 250, 400);  // sharp
    EXPECT_TRUE(choose_final_woi(af, 260));
    // Nearest refers to the scene, not to the lens: 300 is closer to the near end than 250, though
    // the lens at 260 is closer to 250.
    EXPECT_EQ(af.peaks.chosen_woi, 1);
    EXPECT_FALSE(af.search.use_second_filter_peak);
}

TEST_F(FinalWindow, PrefersASharpFartherPeakToABlurredNearerOne) {
    list_peak(1, 300);
    list_peak(3, 250, 400);
    list_peak(5, 200, 400);
    list_peak(9, 150);
    EXPECT_TRUE(choose_final_woi(af, 260));
    EXPECT_EQ(af.peaks.chosen_woi, 3);
    EXPECT_EQ(final_peak_position(af), 250);

    af.search.search_stopped = false;
    list_peak(7, 320);  // a centre window is believed without being sharp
    EXPECT_TRUE(choose_final_woi(af, 260));
    EXPECT_EQ(af.peaks.chosen_woi, 7);
}

TEST_F(FinalWindow, TakesTheSecondFiltersPeakOfAWindowAtItsPeak) {
    list_peak(1, 300);
    woi(1).peaks.second_peak_position = 290;
    // Set after list_peak, which writes woi_near_peak and both filters' peaks and would overwrite
    // these values.
    woi(1).ratio.woi_state = woi_at_peak;
    EXPECT_TRUE(choose_final_woi(af, 260));
    EXPECT_TRUE(af.search.use_second_filter_peak);
    EXPECT_EQ(final_peak_position(af), 290);

    woi(1).peaks.second_peak_position = 300;  // one peak for both: the second is never taken
    af.search.use_second_filter_peak = false;
    EXPECT_TRUE(choose_final_woi(af, 260));
    EXPECT_FALSE(af.search.use_second_filter_peak);
}

}  // namespace
}  // namespace zeq::test
