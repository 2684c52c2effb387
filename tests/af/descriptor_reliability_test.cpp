// Which windows a search goes on listening to.
#include "tests/af/search_fixture.h"

namespace zeq::test {
namespace {

class WindowReliability : public focus_fixture {
protected:
    WindowReliability() {
        search(oq_zeq_af_status_local_search, towards_near);
        validate_all();
        // Brightness changes that the rescaling explains, and a lens beyond 100 mm, leave only the
        // turn accumulator to judge by.
        af.scene.normalization_needed = true;
        for (woi_record& window : af.wois) {
            window.stats.fv_1 = 1000;
            window.stats.luma_sum = 10000;
            window.change = {.fv_rise_1 = 1, .fv_fall_1 = 1};
            window.course.peak_fv = 1000;
            window.course.fv_high = 1000;
        }
    }

    bool independent(i32 index, i32 position = 400) {
        return analyze_woi_reliability_peak_independent(af, woi(index), position);
    }
};

TEST_F(WindowReliability, DropsAWindowThatRoseOrFellFourFramesMoreThanNot) {
    const i32 accumulators[] = {3, 4, -3, -4};
    const bool kept[] = {true, false, true, false};
    for (i32 index = 0; index < 4; ++index) {
        woi(index).change.turn_accumulator = accumulators[index];
        EXPECT_EQ(independent(index), kept[index]) << accumulators[index];
        EXPECT_EQ(af.selection.valid_woi_mask.has(index), kept[index]);
    }
    EXPECT_EQ(af.selection.valid_woi_count, woi_total - 2);
    EXPECT_EQ(af.selection.valid_unsaturated_woi_count, woi_total - 2);
}

// The criteria run on every window, dropped or not; a window is dropped once.
TEST_F(WindowReliability, CountsADropOnlyOnce) {
    af.selection.saturated_woi_mask.add(6);
    af.selection.valid_unsaturated_woi_count = woi_total - 1;
    for (const i32 index : {5, 6}) {
        woi(index).change.turn_accumulator = 4;
        for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(independent(index));
        set_woi_to_invalid(af, woi(index));
    }
    EXPECT_EQ(af.selection.valid_woi_count, woi_total - 2);
    EXPECT_EQ(af.selection.valid_unsaturated_woi_count, woi_total - 2);
}

// The tolerance grows with the noise of a dark window: it is about 1/7 of the luminance at 10000
// (noise factor 1.04), 3.3 times it at 10 (noise factor 23.1).
TEST_F(WindowReliability, DropsAFallingWindowWhoseBrightnessJumped) {
    af.scene.normalization_needed = false;
    af.request.frame_use = oq_zeq_frame_use_continuous;
    struct jump {
        i32 luma_sum;
        i32 luma_change;
        bool falls;
        bool kept;
    };
    const jump cases[] = {
        {10000, 1400, true, true}, {10000, 1600, true, false}, {10000, 1600, false, true},
        {10, 33, true, true},      {10, 34, true, false},
    };
    for (i32 index = 0; index < i32{std::size(cases)}; ++index) {
        const jump& j = cases[index];
        woi_record& window = woi(index);
        window.stats.luma_sum = j.luma_sum;
        window.change.luma_change = j.luma_change;
        window.change.fv_fall_1 = j.falls ? 50 : -50;
        window.change.fv_rise_1 = -window.change.fv_fall_1;
        EXPECT_EQ(independent(index), j.kept) << index;
    }

    woi(6).stats.luma_sum = 10000;
    woi(6).change.luma_change = 1600;
    woi(6).change.fv_fall_1 = 50;
    af.scene.normalization_needed = true;  // then the rescaling has accounted for it
    EXPECT_TRUE(independent(6));
}

TEST_F(WindowReliability, DropsAWindowWhosePassPeakFallsShortOfTheSearchs) {
    struct course {
        i32 peak_fv;
        i32 peak_position;
        bool kept;
    };
    const course cases[] = {
        {800, 250, true},   // four fifths of the highest
        {799, 250, false},  // less
        {799, 300, true},   // but the lens stands at the peak
    };
    af.peaks.peak_found_mask.fill();
    for (i32 index = 0; index < 3; ++index) {
        woi(index).course.peak_fv = cases[index].peak_fv;
        woi(index).peaks.peak_position = cases[index].peak_position;
        EXPECT_EQ(analyze_woi_reliability_peak_dependent(af, woi(index), 300), cases[index].kept)
            << index;
    }
}

// Beyond 254 towards near, a curve flatter than a 32nd of its value while others vary.
TEST_F(WindowReliability, DropsAFlatCurveOnAnExtendedSearch) {
    af.results.status = oq_zeq_af_status_extended_search;
    af.course.search_state_counts_3.small = 4;
    af.peaks.peak_found_mask.fill();
    struct flat {
        i32 rise;
        u8 iterations;
        bool kept;
    };
    const flat cases[] = {
        {5, 0, false},  // weak and still creeping up
        {-5, 2, true},  // falling: three frames are given
        {-5, 3, false},
    };
    for (i32 index = 0; index < 3; ++index) {
        woi_record& window = woi(index);
        window.course.fv_high = 1010;
        window.course.fv_low = 990;
        window.course.peak_fv = 1010;
        window.change.fv_rise_1 = cases[index].rise;
        af.search.extended_search_iterations = cases[index].iterations;
        EXPECT_EQ(analyze_woi_reliability_peak_dependent(af, window, 300), cases[index].kept)
            << index;
    }

    af.area.face_window_active = true;
    woi(3).course = woi(2).course;
    woi(3).change = woi(2).change;
    EXPECT_TRUE(analyze_woi_reliability_peak_dependent(af, woi(3), 300));
    af.area.face_window_active = false;
    EXPECT_TRUE(analyze_woi_reliability_peak_dependent(af, woi(3), 250));  // not far enough in
}

// Both filters of the reverse pass peak nearer than in the forward pass, at 200 to 210.
TEST_F(WindowReliability, DropsAWindowWhosePeakMovedBetweenThePasses) {
    af.search.search_pass = focus_pass::reverse;
    af.peaks.peak_found_mask.fill();
    struct move {
        i32 peak;
        bool saturated;
        bool kept;
    };
    const move moves[] = {
        {265, false, false},  // 60 positions: 18 times that exceeds the 225 from infinity to 85 mm
        {214, false, true},   // 9: even 20 times that does not
        {214, true, false},   // but 28 times that does, for a highlight
    };
    for (i32 index = 0; index < 3; ++index) {
        woi_record& window = woi(index);
        const i32 peak = moves[index].peak;
        window.forward = {.peak_position = 205,
                          .second_peak_position = 205,
                          .peak_interval = {200, 210},
                          .second_peak_interval = {200, 210}};
        window.peaks = {.peak_position = peak,
                        .second_peak_position = peak,
                        .peak_interval = {peak - 2, peak + 2},
                        .second_peak_interval = {peak - 2, peak + 2}};
        if (moves[index].saturated) af.selection.saturated_woi_mask.add(index);
        EXPECT_EQ(analyze_woi_reliability_criterion_c(af, window), moves[index].kept) << index;
    }

    woi(3).forward = woi(0).forward;
    woi(3).peaks = woi(0).peaks;
    af.search.reverse_needed = true;  // the turn is still to come
    EXPECT_TRUE(analyze_woi_reliability_criterion_c(af, woi(3)));
    af.search.reverse_needed = false;
    af.search.search_pass = focus_pass::forward;
    EXPECT_TRUE(analyze_woi_reliability_criterion_c(af, woi(3)));
    af.search.local_search_flags = local_turned_without_peak;
    EXPECT_FALSE(analyze_woi_reliability_criterion_c(af, woi(3)));
}

TEST_F(WindowReliability, KeepsEveryWindowAtATurnThatNeedsNoReverse) {
    af.search.search_direction = towards_far;
    af.search.reverse_needed = false;
    for (woi_record& window : af.wois) {
        window.change.direction_vote = vote_rising;
        window.change.previous_direction_vote = vote_rising;
    }
    for (i32 index = 0; index < woi_total; ++index) EXPECT_TRUE(independent(index, 200));

    af.search.reverse_needed = true;  // the same votes on both sides of the turn
    EXPECT_FALSE(independent(0, 200));
    EXPECT_EQ(af.selection.direction_change_count_2, 1);
}

}  // namespace
}  // namespace zeq::test
