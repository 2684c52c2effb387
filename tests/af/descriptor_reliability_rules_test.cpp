// The finer rules by which a search stops listening to a window: how long a nearly flat curve is
// borne on an extended search, a highlight the lens has left far behind, brightness jumps in
// video, and the votes of a window between two turns.
//
// Every window reads 1000 with its highest value 1000, and a luminance sum of 10000, whose noise
// factor is 1.0399.
#include "tests/af/search_fixture.h"

namespace zeq::test {
namespace {

class WindowRules : public focus_fixture {
protected:
    WindowRules() {
        search(oq_zeq_af_status_extended_search, towards_near);
        validate_all();
        af.scene.normalization_needed = true;  // brightness changes are explained
        for (woi_record& each : af.wois) {
            each.stats.fv_1 = 1000;
            each.stats.luma_sum = 10000;
            each.change = {.fv_rise_1 = 1, .fv_fall_1 = 1};
            each.course = {.fv_high = 1000, .fv_low = 500, .peak_fv = 1000};
        }
    }

    woi_record& window = woi(0);
};

// ---- A nearly flat curve on an extended search

class FlatCurve : public WindowRules {
protected:
    // Whether the window survives frame `frames` of the extended search at `position`, when its
    // curve varied by `variation` in this pass and the windows' ranges were as `ranges`.
    bool kept(i32 variation, change_counts ranges, u8 frames, i32 position = 300) {
        validate_all();
        af.course.search_state_counts_3 = ranges;
        af.search.extended_search_iterations = frames;
        window.course.fv_low = 1000 - variation;
        const bool result = analyze_woi_reliability_peak_dependent(af, window, position);
        EXPECT_EQ(af.selection.valid_woi_mask.has(0), result);
        return result;
    }

    void heading(lens_direction direction) {
        af.search.search_direction = direction;
        af.search.previous_search_direction = direction;
    }
};

// More than a quarter of the windows varied by an 18th; this one by less. Under a 24th (41 of
// 1000) it is borne for 2 frames of the forward pass and 4 of the reverse pass, else one more.
TEST_F(FlatCurve, BearsACurveFlatterThanAnEighteenthForFewFrames) {
    constexpr change_counts ranges{.large = 4};
    struct case_values {
        i32 variation;
        focus_pass pass;
        u8 last_frame_kept;
    };
    for (const case_values c :
         {case_values{40, focus_pass::forward, 2}, case_values{45, focus_pass::forward, 3},
          case_values{40, focus_pass::reverse, 4}, case_values{45, focus_pass::reverse, 5}}) {
        SCOPED_TRACE(testing::Message() << c.variation << ", pass " << static_cast<int>(c.pass));
        af.search.search_pass = c.pass;
        EXPECT_TRUE(kept(c.variation, ranges, c.last_frame_kept));
        EXPECT_FALSE(kept(c.variation, ranges, wrap_to<u8>(c.last_frame_kept + 1)));
    }
    af.search.search_pass = focus_pass::forward;
    af.selection.saturated_woi_mask.add(0);  // a highlight goes at once
    EXPECT_FALSE(kept(45, ranges, 0));
}

// More than a third of the windows varied by an 18th; this one by less than an 8th (125). Towards
// near beyond 175 + 0.42 * 225 = 269.5, in a forward pass for stills, it is borne for 4 frames
// while it rises, 5 when it does not; a preview bears it only when it is under a 12th (83).
TEST_F(FlatCurve, BearsACurveFlatterThanAnEighthOnlyInTheNearPartOfAForwardPass) {
    constexpr change_counts ranges{.large = 6};
    af.request.frame_use = oq_zeq_frame_use_continuous;
    EXPECT_TRUE(kept(100, ranges, 4));
    EXPECT_FALSE(kept(100, ranges, 5));
    window.change.fv_rise_1 = -1;
    EXPECT_TRUE(kept(100, ranges, 5));
    EXPECT_FALSE(kept(100, ranges, 6));

    EXPECT_TRUE(kept(100, ranges, 6, 260));  // in the far part
    af.request.frame_use = oq_zeq_frame_use_preview;
    EXPECT_TRUE(kept(100, ranges, 6));
    EXPECT_FALSE(kept(80, ranges, 6));
    af.search.search_pass = focus_pass::reverse;
    EXPECT_TRUE(kept(80, ranges, 6));
}

// More than a quarter of the windows varied by a 7th of their highest value, this one by less
// (142): for stills, after 5 frames of the forward pass, it goes in deep macro (beyond 321.25)
// towards near and in the far part (before 269.5) towards far.
TEST_F(FlatCurve, DropsACurveFlatterThanASeventhDeepInTheWayItGoes) {
    constexpr change_counts ranges{.huge = 4};
    af.request.frame_use = oq_zeq_frame_use_continuous;
    EXPECT_FALSE(kept(130, ranges, 6, 330));
    EXPECT_TRUE(kept(130, ranges, 6, 320));
    EXPECT_TRUE(kept(130, ranges, 5, 330));
    heading(towards_far);
    EXPECT_FALSE(kept(130, ranges, 6, 260));
    EXPECT_TRUE(kept(130, ranges, 6, 280));
    af.request.frame_use = oq_zeq_frame_use_preview;
    EXPECT_TRUE(kept(130, ranges, 6, 260));
}

// ---- A highlight left behind

TEST_F(WindowRules, DropsAHighlightThatHardlyFellThoughTheLensIsFarPastItsPeak) {
    // Its peak was 1000 at 300; the way from infinity to 85 mm is 225. Having fallen by less than
    // a 7th, it may lie 225/6 = 37.5 behind; by less than a 12th, 225/8 = 28.
    struct case_values {
        i32 position, fv;
        bool saturated;
        lens_direction direction;
        bool kept;
    };
    const case_values cases[] = {
        {262, 900, true, towards_far, false}, {263, 900, true, towards_far, true},
        {263, 950, true, towards_far, false}, {273, 950, true, towards_far, true},
        {262, 900, false, towards_far, true}, {262, 900, true, towards_near, true},
        {170, 900, true, towards_far, true},  // not beyond infinity
    };
    for (const case_values& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << ", " << c.fv);
        validate_all();
        af.search.search_direction = c.direction;
        af.search.previous_search_direction = c.direction;
        af.selection.saturated_woi_mask.clear();
        if (c.saturated) af.selection.saturated_woi_mask.add(0);
        window.peaks.peak_position = c.position == 170 ? 215 : 300;
        window.stats.fv_1 = c.fv;

        EXPECT_EQ(analyze_woi_reliability_peak_dependent(af, window, c.position), c.kept);
    }
}

// ---- Brightness in video

TEST_F(WindowRules, VideoDropsAFallingWindowOnSmallerBrightnessJumps) {
    // With the noise the luminance counts as 10399: its 12th is 867, 18th 578, 24th 433; a rise
    // below 15 is hardly one.
    af.scene.normalization_needed = false;
    struct case_values {
        i32 change, previous_change, rise;
        bool kept_in_video, kept_otherwise;
    };
    const case_values cases[] = {
        {600, 0, 20, false, true},    // an 18th at once
        {500, 400, 20, false, true},  // a 12th over two frames
        {500, 0, 1, false, true},     // a 24th without a rise to speak of
        {500, 0, 20, true, true},    {400, 300, 1, true, true},
        {900, 0, 20, false, false},  // a 12th at once, in any frame use
    };
    for (const case_values& c : cases) {
        SCOPED_TRACE(testing::Message() << c.change << ", " << c.previous_change);
        window.change.luma_change = c.change;
        window.change.previous_luma_change = c.previous_change;
        window.change.fv_rise_1 = c.rise;
        for (const auto& [use, kept] : {std::pair{oq_zeq_frame_use_video, c.kept_in_video},
                                        std::pair{oq_zeq_frame_use_preview, c.kept_otherwise}}) {
            validate_all();
            af.request.frame_use = use;
            EXPECT_EQ(analyze_woi_reliability_peak_independent(af, window, 300), kept) << use;
        }
    }
}

// ---- Between two turns

TEST_F(WindowRules, BetweenTurnsAHeldBackWindowMustRecoverOrGo) {
    // A recovery is no fall and a rise of at least a 96th of 1000. A window that does not recover
    // is dropped and stays held back.
    struct case_values {
        i32 fall, rise;
        bool kept;
    };
    for (const case_values c : {case_values{1, 20, false}, case_values{0, 9, false},
                                case_values{0, 11, true}, case_values{-5, 11, true}}) {
        SCOPED_TRACE(testing::Message() << c.fall << ", " << c.rise);
        validate_all();
        af.selection.excluded_woi_mask.add(0);
        window.change.fv_fall_1 = c.fall;
        window.change.fv_rise_1 = c.rise;

        EXPECT_EQ(analyze_woi_reliability_peak_independent(af, window, 300), c.kept);
        EXPECT_EQ(af.selection.valid_woi_mask.has(0), c.kept);
        EXPECT_EQ(af.selection.excluded_woi_mask.has(0), !c.kept);
    }
}

TEST_F(WindowRules, BetweenTurnsAWindowThatRisesAgainIsDoubtedButKept) {
    // It fell on the frame before and rises now; unless the scene brightens, that is a change of
    // direction of its own, and the window is left out of this frame's judgement.
    window.change.previous_direction_vote = vote_falling;
    window.change.direction_vote = vote_rising;
    EXPECT_FALSE(analyze_woi_reliability_peak_independent(af, window, 300));
    EXPECT_TRUE(af.selection.valid_woi_mask.has(0));
    EXPECT_EQ(af.selection.direction_change_count_1, 1);

    af.scene.normalization_state = brightness_trend::brighter;
    EXPECT_TRUE(analyze_woi_reliability_peak_independent(af, window, 300));
    EXPECT_EQ(af.selection.direction_change_count_1, 1);

    // The same for a window that was at its peak in this search and has climbed back to it.
    window.change.direction_vote = vote_undecided;
    window.ratio.woi_state_history = 1u << woi_at_peak;
    window.course.sample_state = 2;
    EXPECT_FALSE(analyze_woi_reliability_peak_independent(af, window, 300));
    EXPECT_TRUE(af.selection.valid_woi_mask.has(0));
    EXPECT_EQ(af.selection.direction_change_count_1, 2);

    window.change.fv_rise_1 = 0;  // but not when it does not rise
    EXPECT_TRUE(analyze_woi_reliability_peak_independent(af, window, 300));

    // Beyond 100 mm (380) nothing of this is asked.
    window.change.direction_vote = vote_rising;
    af.scene.normalization_state = brightness_trend::steady;
    EXPECT_TRUE(analyze_woi_reliability_peak_independent(af, window, 380));
}

TEST_F(WindowRules, BetweenTurnsAThirdPeakDropsTheWindowExceptInVideo) {
    window.course.sample_state = 3;
    af.request.frame_use = oq_zeq_frame_use_video;
    EXPECT_TRUE(analyze_woi_reliability_peak_independent(af, window, 300));
    af.request.frame_use = oq_zeq_frame_use_preview;
    EXPECT_FALSE(analyze_woi_reliability_peak_independent(af, window, 300));
    EXPECT_FALSE(af.selection.valid_woi_mask.has(0));
    EXPECT_EQ(af.selection.direction_change_count_1, 1);
}

}  // namespace
}  // namespace zeq::test
