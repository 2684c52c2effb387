// Whether a search that has passed a peak turns back for a second pass, goes on, or ends where it
// is because the second pass has already found the first pass's peaks again.
#include "tests/af/search_fixture.h"

namespace zeq::test {
namespace {

class ReverseNeed : public focus_fixture {
protected:
    ReverseNeed() {
        search(oq_zeq_af_status_extended_search, towards_near);
        validate_all();
    }

    // The reverse pass is back at the forward pass's peaks in more than a quarter of the windows.
    void back_at_forward_peaks() {
        af.search.search_pass = focus_pass::reverse;
        af.peaks.counters.peak_counter_g = 4;
    }

    bool ended_in_place() const { return af.search.search_stopped && af.search.search_converged; }
};

TEST_F(ReverseNeed, VideoEndsAReversePassBackAtTheForwardPeaksTowardsNear) {
    af.request.frame_use = oq_zeq_frame_use_video;
    back_at_forward_peaks();
    EXPECT_FALSE(analyze_reverse_search_need_to_near(af, 300));
    EXPECT_TRUE(ended_in_place());

    af.search.search_stopped = af.search.search_converged = false;
    af.selection.valid_unsaturated_woi_count = 5;  // too many highlights to trust them
    analyze_reverse_search_need_to_near(af, 300);
    EXPECT_FALSE(ended_in_place());
}

TEST_F(ReverseNeed, VideoEndsAReversePassBackAtTheForwardPeaksTowardsFar) {
    // Without enough unsaturated windows it still ends near infinity: before 175 + 225/10 = 197.
    af.request.frame_use = oq_zeq_frame_use_video;
    back_at_forward_peaks();
    struct case_values {
        i32 unsaturated, position;
        bool ends;
    };
    for (const case_values c :
         {case_values{15, 250, true}, case_values{5, 196, true}, case_values{5, 197, false}}) {
        SCOPED_TRACE(testing::Message() << c.unsaturated << " unsaturated at " << c.position);
        af.search.search_stopped = af.search.search_converged = false;
        af.selection.valid_unsaturated_woi_count = wrap_to<u16>(c.unsaturated);
        const bool turns = analyze_reverse_search_need_to_far(af, c.position, false);
        EXPECT_EQ(ended_in_place(), c.ends);
        if (c.ends) {
            EXPECT_FALSE(turns);
        }
    }

    af.search.search_stopped = af.search.search_converged = false;
    af.selection.valid_woi_count = 7;  // no more than half the windows still valid
    analyze_reverse_search_need_to_far(af, 250, false);
    EXPECT_FALSE(ended_in_place());
}

TEST_F(ReverseNeed, VideoGoesOnWhenEveryValidWindowListedAPeakInTheFarPart) {
    af.request.frame_use = oq_zeq_frame_use_video;
    af.selection.saturated_woi_mask.add(1);
    af.peaks.chosen_woi = 1;  // a highlight: a forward pass would look again
    EXPECT_TRUE(analyze_reverse_search_need_to_near(af, 190));
    af.peaks.listed_peak_count = woi_total;
    EXPECT_FALSE(analyze_reverse_search_need_to_near(af, 190));
    EXPECT_TRUE(analyze_reverse_search_need_to_near(af, 197));  // 950 mm or nearer
}

TEST_F(ReverseNeed, LooksAgainTowardsNearWhenTheForwardPassListedNoPeakBefore) {
    // Enough sharp windows and listed peaks, few turns: only a forward pass that listed nothing
    // before still calls for a second look.
    af.ratio.peak_window_count = 5;
    af.peaks.listed_peak_count = 5;
    EXPECT_TRUE(analyze_reverse_search_need_to_near(af, 300));
    af.peaks.previous_listed_peak_mask.add(2);
    EXPECT_FALSE(analyze_reverse_search_need_to_near(af, 300));
}

TEST_F(ReverseNeed, LooksAgainTowardsFarAtAPeakGuessedFromTheFirstStepAlone) {
    // Passed towards infinity at 250, with one listed peak: that of window 1 at 250, beyond the
    // hyperfocal position (181), marked as seen falling from the very first step.
    af.search.search_direction = towards_far;
    af.peaks.listed_peak_count = 1;
    af.peaks.chosen_woi = 1;
    af.peaks.marked_peak_mask.add(1);
    af.peaks.previous_listed_peak_mask.add(2);
    woi(1).peaks.peak_position = 250;
    struct case_values {
        const char* what;
        void (*change)(af_state&);
        bool turns;
    };
    const case_values cases[] = {
        {"as it is", [](af_state&) {}, true},
        {"nothing listed before", [](af_state& s) { s.peaks.previous_listed_peak_mask.clear(); },
         true},
        {"at its peak", [](af_state& s) { woi_at(s, 1).ratio.woi_state = woi_at_peak; }, false},
        {"at the hyperfocal position", [](af_state& s) { woi_at(s, 1).peaks.peak_position = 181; },
         false},
        {"many peaks listed", [](af_state& s) { s.peaks.listed_peak_count = 7; }, false},
        {"not marked", [](af_state& s) { s.peaks.marked_peak_mask.clear(); }, false},
    };
    for (const case_values& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(af);
        EXPECT_EQ(analyze_reverse_search_need_to_far(af, 250, true), c.turns);
        EXPECT_FALSE(analyze_reverse_search_need_to_far(af, 250, false));  // not passed
        // Undo.
        af.peaks.listed_peak_count = 1;
        af.peaks.marked_peak_mask.add(1);
        af.peaks.previous_listed_peak_mask.add(2);
        woi(1).peaks.peak_position = 250;
        woi(1).ratio.woi_state = woi_no_evidence;
    }
}

}  // namespace
}  // namespace zeq::test
