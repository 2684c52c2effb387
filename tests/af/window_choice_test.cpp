// The final window choice among many peaks: stray highlights, stronger farther peaks, the filter a
// window ends with, and the peak look-ups around a window.
//
// The way from infinity (175) to 85 mm (400) is 225 lens steps, to the end of the range (430) 255.
#include "tests/af/search_fixture.h"

namespace zeq::test {
namespace {

// Every peak forgotten; the masks and the list keep their storage.
void forget_peaks(af_state& af) {
    focus_peak_descriptors& peaks = af.peaks;
    for (window_mask* mask : {&peaks.marked_peak_mask, &peaks.listed_peak_mask,
                              &peaks.previous_listed_peak_mask, &peaks.unreliable_peak_mask,
                              &peaks.reliable_peak_mask, &peaks.previous_reliable_peak_mask}) {
        mask->clear();
    }
    peaks.listed_peak_count = 0;
    peaks.chosen_woi = no_woi;
}

// How a window's first filter went in the pass; the second filter is as blurred as can be told.
struct course_shape {
    i32 peak_fv = 1000;
    i32 fv_high = 1000;
    i32 fv_low = 500;
    i32 fv_base = 300;
};

class ManyPeaks : public focus_fixture {
protected:
    ManyPeaks() {
        search(oq_zeq_af_status_extended_search, towards_far);
        validate_all();
    }

    // A peak at `peak` that has clearly been passed, so that the list takes it.
    void list_peak(i32 index, i32 peak, course_shape shape = {}) {
        woi_record& window = woi(index);
        window.course = {.fv_high = shape.fv_high,
                         .fv_low = shape.fv_low,
                         .peak_fv = shape.peak_fv,
                         .peak_fv_2 = trunc_to<i32>(to_float(shape.peak_fv) / blurred_ratio),
                         .fv_base = shape.fv_base,
                         .fv_drop = shape.peak_fv / 2};
        window.stats.fv_1 = shape.peak_fv * 9 / 10;
        window.stats.fv_2 = window.course.peak_fv_2 * 9 / 10;
        peak_at(window, peak);
        ASSERT_TRUE(find_true_peaks(af, window));
    }

    // Ten of the fifteen windows saturated, so that only five unsaturated ones remain valid.
    void saturate_most() {
        for (i32 index = 0; index < 10; ++index) af.selection.saturated_woi_mask.add(index);
        af.selection.saturated_woi_count = 10;
        af.selection.valid_unsaturated_woi_count = 5;
    }
};

// ---- Admission of saturated windows

TEST_F(ManyPeaks, ListsASaturatedPeakOnlyIfItStandsOutOrPeaksAreScarce) {
    woi_record& glare = woi(1);
    af.selection.saturated_woi_mask.add(1);
    af.selection.saturated_woi_count = 1;
    const auto offer = [&](i32 fv_low) {
        glare.course = {.fv_high = 1000, .fv_low = fv_low, .peak_fv = 1000, .peak_fv_2 = 800};
        glare.course.fv_drop = 500;
        glare.stats.fv_1 = 900;
        glare.ratio = {.step_weight = 1, .woi_state = woi_near_peak};
        glare.peaks = {300, 300, {295, 305}, {295, 305}};
        glare.forward = glare.peaks;
        return find_true_peaks(af, glare);
    };

    // With fourteen unsaturated windows, a highlight whose value hardly varied is no peak once
    // another window has one: it must have varied by more than a seventh of its highest value.
    list_peak(3, 250);
    EXPECT_FALSE(offer(900));
    EXPECT_TRUE(offer(600));

    forget_peaks(af);  // no peak yet, but most windows still valid: no excuse
    EXPECT_FALSE(offer(900));
    af.selection.valid_woi_count = 6;  // fewer than half the windows left: any peak is welcome
    EXPECT_TRUE(offer(900));

    forget_peaks(af);
    af.selection.valid_woi_count = woi_total;
    list_peak(3, 250);
    af.selection.valid_unsaturated_woi_count = 5;  // highlights prevail: they are all there is
    EXPECT_TRUE(offer(900));
}

// ---- Stray highlights

struct stray_case {
    i32 fv_now;  // the nearest peak's value now; its peak was 1000
    i32 lens;    // where the lens stands
    i32 chosen;  // the window chosen
    std::initializer_list<i32> dropped;
};

TEST_F(ManyPeaks, DropsIsolatedHighlightPeaksUntilOneHasANeighbour) {
    // Peaks at 300 (window 1), 270 (3), 262 (5) and 200 (9), all saturated. A peak needs a
    // neighbour within 225/22 = 10 steps when its window has fallen by more than a 24th, within
    // 225/32 = 7 when it has not, and within 225/14 = 16 with the lens at 950 mm (197) or nearer.
    const stray_case cases[] = {
        {900, 190, 3, {1}},
        {970, 190, 9, {1, 3, 5}},
        {970, 200, 3, {1}},
    };
    for (const stray_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fv " << c.fv_now << ", lens " << c.lens);
        forget_peaks(af);
        validate_all();
        saturate_most();
        af.lens.frame_lens_position = c.lens;
        list_peak(1, 300);
        list_peak(3, 270);
        list_peak(5, 262);
        list_peak(9, 200);
        woi(1).stats.fv_1 = c.fv_now;
        woi(3).stats.fv_1 = c.fv_now;
        woi(5).stats.fv_1 = c.fv_now;

        EXPECT_TRUE(choose_final_woi(af, c.lens));
        EXPECT_EQ(af.peaks.chosen_woi, c.chosen);
        for (const i32 index : {1, 3, 5, 9}) {
            const bool dropped = std::ranges::count(c.dropped, index) != 0;
            EXPECT_EQ(af.selection.valid_woi_mask.has(index), !dropped) << "window " << index;
        }
        EXPECT_EQ(af.selection.valid_woi_count, woi_total);  // the counts stay
    }
}

TEST_F(ManyPeaks, KeepsTheNearestHighlightWhileUnsaturatedWindowsAreAsMany) {
    saturate_most();
    af.selection.saturated_woi_count = 7;  // not more than half
    af.lens.frame_lens_position = 190;
    list_peak(1, 300);
    list_peak(3, 270);
    list_peak(5, 262);
    list_peak(9, 200);
    EXPECT_TRUE(choose_final_woi(af, 190));
    EXPECT_EQ(af.peaks.chosen_woi, 1);
    EXPECT_TRUE(af.selection.valid_woi_mask.has(1));
}

// ---- Farther peaks that are not sharp but stronger

struct rival_case {
    const char* what;
    i32 nearest;         // the nearest peak's window, at 300 with a value of 1000
    i32 rival;           // the farther peak's window, at 250
    course_shape shape;  // the rival's
    bool near_start;
    i32 lens;
    bool rival_wins;
};

TEST_F(ManyPeaks, LetsAFartherPeakWinOnlyByClearStrengthOrAsPronouncedACurve) {
    // The nearest peak's curve spans 500 of its 1000 and it gained 300. The rival's curve, scaled
    // to that height, must span more than 7/8 of 500 to count as as pronounced.
    const rival_case cases[] = {
        {"weak curve, far stronger", 1, 3, {2600, 2600, 1600, 0}, false, 260, false},
        {"weak curve, far stronger, central", 1, 6, {2600, 2600, 1600, 0}, false, 260, true},
        {"pronounced, gained more, a third stronger",
         1,
         3,
         {1400, 1400, 700, 700},
         false,
         260,
         true},
        {"pronounced, gained more, less than a third",
         1,
         3,
         {1300, 1300, 650, 650},
         false,
         260,
         false},
        {"the same against a weak corner", 0, 3, {1300, 1300, 650, 650}, false, 260, true},
        {"pronounced, far stronger", 1, 3, {2600, 2600, 1300, 0}, false, 260, true},
        {"pronounced, not far stronger", 1, 3, {2400, 2400, 1200, 0}, false, 260, false},
        {"pronounced, started near, lens past a quarter",
         1,
         3,
         {1400, 1400, 700, 0},
         true,
         260,
         true},
        {"pronounced, started near, lens short of it",
         1,
         3,
         {1400, 1400, 700, 0},
         true,
         220,
         false},
    };
    for (const rival_case& c : cases) {
        SCOPED_TRACE(c.what);
        forget_peaks(af);
        af.search.near_start = c.near_start;
        list_peak(c.nearest, 300);
        woi(c.nearest).peaks.peak_interval = {280, 320};  // a broad peak invites a second look
        list_peak(c.rival, 250, c.shape);
        list_peak(11, 200);
        af.selection.saturated_woi_mask.add(11);  // passed over

        EXPECT_TRUE(choose_final_woi(af, c.lens));
        EXPECT_EQ(af.peaks.chosen_woi, c.rival_wins ? c.rival : c.nearest);
        af.selection.saturated_woi_mask.clear();
    }
}

// ---- Which filter, and which pass

TEST_F(ManyPeaks, KeepsTheFirstFilterWhileEitherFilterStillStandsAtItsPeak) {
    // The second filter's peak stayed where the forward pass saw it while the first's moved by 10,
    // which favours the second filter, unless a filter has not yet fallen from its peak.
    struct case_values {
        bool first_at_peak, second_at_peak, uses_second;
    };
    const case_values cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
    for (const case_values& c : cases) {
        forget_peaks(af);
        af.search.use_second_filter_peak = false;
        list_peak(1, 300);
        woi_record& window = woi(1);
        window.peaks.second_peak_position = 295;
        window.forward.peak_position = 310;
        window.forward.second_peak_position = 295;
        window.forward.peak_interval = {305, 315};  // touching: the first peak did not jump
        if (c.first_at_peak) window.stats.fv_1 = window.course.peak_fv;
        if (c.second_at_peak) window.stats.fv_2 = window.course.peak_fv_2;

        EXPECT_TRUE(choose_final_woi(af, 260));
        EXPECT_EQ(af.search.use_second_filter_peak, c.uses_second)
            << c.first_at_peak << c.second_at_peak;
    }
}

TEST_F(ManyPeaks, TakesTheSecondFilterWhenTheFirstFiltersPeakAloneLiesNearer) {
    // The second filter's peaks (280 now, 268 before) moved more than the first's, but of the four
    // estimates the first filter's 300 lies more than 225/24 from the farthest and at least 225/64
    // beyond all others, unless the forward pass saw it nearly there as well.
    for (const auto& [forward_peak, uses_second] : {std::pair{290, true}, std::pair{298, false}}) {
        forget_peaks(af);
        af.search.use_second_filter_peak = false;
        list_peak(1, 300);
        woi_record& window = woi(1);
        window.peaks.second_peak_position = 280;
        window.forward.peak_position = forward_peak;
        window.forward.second_peak_position = 268;
        window.forward.peak_interval = {forward_peak - 5, forward_peak + 5};

        EXPECT_TRUE(choose_final_woi(af, 260));
        EXPECT_EQ(af.search.use_second_filter_peak, uses_second) << forward_peak;
    }
}

TEST_F(ManyPeaks, GoesBackToTheForwardPeakOfAWindowThatDidNotClimbAgain) {
    af.search.search_pass = focus_pass::reverse;
    af.peaks.previous_listed_peak_mask.add(1);
    list_peak(1, 300);
    woi_record& window = woi(1);
    window.forward.peak_position = 292;
    window.course.fv_drop = 0;
    EXPECT_TRUE(choose_final_woi(af, 260));
    EXPECT_EQ(af.peaks.chosen_woi, 1);
    EXPECT_EQ(final_peak_position(af), 292);

    window.peaks.peak_position = 300;
    window.course.fv_drop = 100;  // it climbed: this pass's peak stands
    EXPECT_TRUE(choose_final_woi(af, 260));
    EXPECT_EQ(final_peak_position(af), 300);
}

// ---- Peak look-ups

class PeakLookUps : public focus_fixture {
protected:
    void peak_at(i32 index, i32 peak, i32 forward_peak) {
        woi(index).peaks.peak_position = peak;
        woi(index).forward.peak_position = forward_peak;
    }

    std::array<u32, 1> mask_words{};
    window_mask mask{mask_words};
};

TEST_F(PeakLookUps, AWindowsValidPeakIsThisPassesOrAnAgreeingForwardOne) {
    // Peaks of the two passes agree when less than 5 % of 255 = 12.75 apart.
    struct case_values {
        const char* what;
        window_mask focus_peak_descriptors::*list;
        bool in_mask;
        i32 forward_peak;
        std::optional<i32> expected;
    };
    using all = focus_peak_descriptors;
    const case_values cases[] = {
        {"listed now", &all::listed_peak_mask, false, 200, 300},
        {"listed before, agreeing", &all::previous_listed_peak_mask, true, 290, 290},
        {"listed before, outside the mask", &all::previous_listed_peak_mask, false, 290, {}},
        {"listed before, disagreeing", &all::previous_listed_peak_mask, true, 287, {}},
        {"reliable now", &all::reliable_peak_mask, true, 200, 300},
        {"reliable now, outside the mask", &all::reliable_peak_mask, false, 200, {}},
        {"reliable before, agreeing", &all::previous_reliable_peak_mask, true, 310, 310},
        {"reliable before, disagreeing", &all::previous_reliable_peak_mask, true, 313, {}},
    };
    for (const case_values& c : cases) {
        SCOPED_TRACE(c.what);
        forget_peaks(af);
        mask.clear();
        (af.peaks.*c.list).add(4);
        if (c.in_mask) mask.add(4);
        peak_at(4, 300, c.forward_peak);
        EXPECT_EQ(is_valid_peak(af, mask, woi(4)), c.expected);
    }
    forget_peaks(af);
    mask.add(4);
    EXPECT_EQ(is_valid_peak(af, mask, woi(4)), std::nullopt);
}

TEST_F(PeakLookUps, AveragesThePeaksOfTheAdjacentWindowsOnly) {
    // On the 5 x 3 grid only the adjacent cells are searched; window 7 has 1..3, 6..8, 11..13.
    af.peaks.listed_peak_mask.add(6);
    peak_at(6, 250, 250);
    af.peaks.listed_peak_mask.add(12);
    peak_at(12, 271, 271);
    af.peaks.listed_peak_mask.add(14);  // two columns away
    peak_at(14, 400, 400);
    i32 misses = 0;
    EXPECT_EQ(find_nearest_neighbor_peak(af, mask, woi(7), 180, misses), 260);
    EXPECT_EQ(misses, 0);

    // Window 4 ends the top row and window 5 begins the next: they are not neighbours.
    forget_peaks(af);
    af.peaks.listed_peak_mask.add(5);
    peak_at(5, 250, 250);
    EXPECT_EQ(find_nearest_neighbor_peak(af, mask, woi(4), 180, misses), 181);
    EXPECT_EQ(misses, 1);
    EXPECT_EQ(find_nearest_neighbor_peak(af, mask, woi(0), 180, misses), 250);
    EXPECT_EQ(misses, 1);
}

TEST_F(PeakLookUps, TakesTheNearestExtrapolatedPeakInTheMask) {
    EXPECT_EQ(find_closest_extrapolated_lens_position(af, mask), 0);
    woi(1).ratio.extrapolated_peak_position = 250;
    woi(3).ratio.extrapolated_peak_position = 300;
    woi(5).ratio.extrapolated_peak_position = 400;  // outside the mask
    woi(8).ratio.extrapolated_peak_position = -20;
    mask.add(1);
    mask.add(3);
    EXPECT_EQ(find_closest_extrapolated_lens_position(af, mask), 300);
    mask.clear();
    mask.add(8);
    EXPECT_EQ(find_closest_extrapolated_lens_position(af, mask), 0);
}

}  // namespace
}  // namespace zeq::test
