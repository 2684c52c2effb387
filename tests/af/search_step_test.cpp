// How far each search step goes, and where the lens range ends.
#include "tests/af/search_fixture.h"

namespace zeq::test {
namespace {

class SearchStep : public focus_fixture {
protected:
    SearchStep() {
        search(oq_zeq_af_status_local_search, towards_near);
        af.ratio.in_focus_ratio = 1;
        af.ratio.far_weight_reference = 17;
        for (woi_record& window : af.wois) {
            window.ratio.step_weight = 1;
            window.ratio.far_weight_base = 17;
            window.ratio.fv_slope = 0.05f;
        }
    }
};

// Towards near at infinity (no attenuation), with a frame as sharp as expected: each window asks
// for min(1.8, 0.15 / 0.05) reference steps.
TEST_F(SearchStep, TakesTheStepsThatTheBlurOfTheWindowsAsksFor) {
    EXPECT_EQ(calculate_next_lens_position(af, 175), 175 + 30);  // 1.8 * 17 = 30.6
    for (const woi_record& window : af.wois) {
        EXPECT_FLOAT_EQ(window.ratio.step_multiplier, 1.8f);
        EXPECT_EQ(window.ratio.step_attenuation, 1.0f);
    }
}

TEST_F(SearchStep, GoesBackOneFrameWhenAPeakHasBeenPassedTowardsInfinity) {
    af.search.search_direction = towards_far;
    af.search.reverse_needed = true;
    af.lens.previous_lens_position = 211;
    EXPECT_EQ(calculate_next_lens_position(af, 190), 211);
}

TEST_F(SearchStep, AimsAtThePeaksOfWindowsThatHaveSeenThem) {
    struct aim {
        i32 peak;
        float multiplier;
    };
    // From 300 towards near with steps of 17, and a multiplier of at least one step.
    const aim aims[] = {
        {334, 2.0f},  // 2 steps ahead
        {317, 1.0f},  // 1
        {385, 4.0f},  // 5: all but one
        {310, 1.0f},  // less than one: a whole one all the same
    };
    for (const aim& a : aims) {
        for (woi_record& window : af.wois) {
            window.ratio.woi_state = woi_rising;
            window.change.fv_rise_1 = 10;
            window.ratio.extrapolated_peak_position = a.peak;
        }
        calculate_next_lens_position(af, 300);
        EXPECT_FLOAT_EQ(woi(0).ratio.step_multiplier, a.multiplier) << a.peak;
    }
}

// Short steps grow with the gain only after the minimum has been applied, and long ones are cut to
// the maximum after it.
TEST_F(SearchStep, KeepsStepsBetweenTheirLimits) {
    for (woi_record& window : af.wois) window.ratio.fv_slope = 5;  // sharp: tiny steps asked for
    af.monitoring.step_gain = 0.04f;
    EXPECT_EQ(calculate_next_lens_position(af, 175), 175 + 3);  // one step of 17, times 0.2

    for (woi_record& window : af.wois) {
        window.ratio.woi_state = woi_rising;
        window.change.fv_rise_1 = 10;
        window.ratio.extrapolated_peak_position = 400;
    }
    af.monitoring.step_gain = 4;
    EXPECT_EQ(calculate_next_lens_position(af, 176), 176 + 86);  // 0.34 of 255 at most

    af.request.frame_use = oq_zeq_frame_use_video;
    EXPECT_EQ(calculate_next_lens_position(af, 176), 176 + 35);  // 0.14 of 255 in video
}

TEST_F(SearchStep, TakesOneReferenceStepWhenNoWindowHasAnyWeight) {
    for (woi_record& window : af.wois) window.ratio.step_weight = 0;
    af.search.search_direction = towards_far;
    EXPECT_EQ(calculate_next_lens_position(af, 300), 300 - 17);
}

// With both ends of the focus range at one position there is no range to take shares of.
TEST_F(SearchStep, StandsStillOnAFocusRangeWithoutLength) {
    af.lens_positions.position_eoc = af.lens_positions.position_inf;
    EXPECT_EQ(calculate_next_lens_position(af, 175), 175);
}

// ---- The ends of the range

class RangeEnd : public SearchStep {
protected:
    lens_limit check(i32 position, i32 rising) {
        af.common.fv_increase_counts.medium = rising;
        return do_out_of_range_check(af, position);
    }
};

TEST_F(RangeEnd, FindsTheNearEndWhereFewWindowsStillRiseOrTheLensRunsOut) {
    EXPECT_EQ(check(430, 6), lens_limit::near_end);  // fewer than half
    EXPECT_EQ(check(430, 7), lens_limit::none);
    EXPECT_EQ(check(989, 15), lens_limit::near_end);  // two steps short of 1023
    EXPECT_EQ(check(988, 15), lens_limit::none);
    EXPECT_EQ(check(-1, 0), lens_limit::none);  // not reported
}

TEST_F(RangeEnd, FindsTheFarEndBeyondTheStartWhereFewWindowsStillRise) {
    EXPECT_EQ(check(99, 4), lens_limit::far_end);  // fewer than a third
    EXPECT_EQ(check(99, 5), lens_limit::none);
    EXPECT_EQ(check(34, 15), lens_limit::far_end);  // within two steps of 0
    EXPECT_EQ(check(35, 15), lens_limit::none);
}

TEST_F(RangeEnd, EndsTheMacroRangeAt500Millimetres) {
    af.request.focus_range = oq_zeq_focus_range_macro;
    EXPECT_EQ(check(207, 15), lens_limit::far_end);
    EXPECT_EQ(check(208, 0), lens_limit::none);
    EXPECT_EQ(check(20, 0), lens_limit::far_end);
    EXPECT_EQ(check(430, 0), lens_limit::near_end);
}

}  // namespace
}  // namespace zeq::test
