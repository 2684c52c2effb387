// The ratio of the two filters: how sharp each window is, which phase of its curve it is in, and
// where its peak is expected.
#include "tests/af/search_fixture.h"

namespace zeq::test {
namespace {

class InFocusRatio : public focus_fixture {
protected:
    void set_values(i32 index, i32 fv_1, i32 fv_2) {
        woi(index).stats.fv_1 = fv_1;
        woi(index).stats.fv_2 = fv_2;
    }

    // A first filter a million times the second, rising by half its value with the last step.
    void rise_without_second_filter() {
        for (woi_record& window : af.wois) {
            window.stats.fv_1 = 1000000;
            window.stats.fv_2 = 1;
            window.change.fv_rise_1 = 50000;
            window.change.fv_rise_rel_1 = 500;
            window.change.fv_rise_rel_2 = 0;
        }
    }

    void describe(i32 position) {
        init_focus_parameters(af);
        calculate_in_focus_ratio_descriptors(af, position);
    }
};

TEST_F(InFocusRatio, MeasuresEachWindowAgainstABlurredOneAndNeverQuiteAtIt) {
    struct values {
        i32 fv_1, fv_2;
        float slope;
    };
    const values cases[] = {
        {2000000, 1000000, 0.75f},    // twice as much of the first filter
        {1250000, 1000000, -0.001f},  // as blurred as can be told
        {1250500, 1000000, 0.001f},   // a hair sharper: held off 0 as well
        {700000, 0, -blurred_ratio},  // no second response at all
    };
    for (i32 index = 0; index < woi_total; ++index) set_values(index, 1000000, 1000000);
    for (i32 index = 0; index < 4; ++index) set_values(index, cases[index].fv_1, cases[index].fv_2);
    describe(300);

    for (i32 index = 0; index < 4; ++index)
        EXPECT_FLOAT_EQ(woi(index).ratio.fv_slope, cases[index].slope) << index;
    EXPECT_FLOAT_EQ(af.ratio.fv_slope_max, 0.75f);
    EXPECT_FLOAT_EQ(af.ratio.fv_slope_min, -blurred_ratio);
}

TEST_F(InFocusRatio, GivesEveryWindowOutsideASearchNoPhaseAndAnEvenWeight) {
    for (i32 index = 0; index < woi_total; ++index) set_values(index, 3000000, 1000000);
    woi(5).ratio.extrapolated_peak_position = 321;
    af.results.status = oq_zeq_af_status_success;
    describe(250);

    EXPECT_EQ(af.ratio.woi_state_counts[woi_no_evidence], woi_total);
    for (const woi_record& window : af.wois) {
        EXPECT_EQ(window.ratio.woi_state, woi_no_evidence);
        EXPECT_EQ(window.ratio.step_weight, 0.5f);
        EXPECT_TRUE(window.ratio.ratio_high_flag);  // the flags follow the ratio all the same
        EXPECT_FALSE(window.ratio.woi_hold_flag);
    }
    EXPECT_EQ(woi(5).ratio.extrapolated_peak_position, 321);
}

// Below C2 a window always counts as blurred or weak; up to C3 it never counts as sharp.
TEST_F(InFocusRatio, JudgesWeakWindowsByTheirContrastAlone) {
    for (i32 index = 0; index < woi_total; ++index) set_values(index, 1000000, 1000000);
    set_values(0, 262144, 65536);  // C2, four times the second filter
    set_values(1, 393216, 98304);  // C3, likewise
    set_values(2, 393217, 98304);
    describe(300);

    EXPECT_TRUE(woi(0).ratio.woi_hold_flag);
    EXPECT_FALSE(woi(1).ratio.woi_hold_flag);
    EXPECT_FALSE(woi(1).ratio.ratio_high_flag);
    EXPECT_FALSE(woi(1).ratio.woi_rise_flag);
    EXPECT_TRUE(woi(2).ratio.ratio_high_flag);
    EXPECT_TRUE(woi(2).ratio.woi_rise_flag);
}

// A first filter a million times the second would put the peak millions of positions away, and the
// depth-of-field correction would walk every one of them.
TEST_F(InFocusRatio, ExpectsNoPeakFurtherAwayThanTheLensCanTravel) {
    search(oq_zeq_af_status_local_search, towards_far);
    lens_went({200, 210});
    rise_without_second_filter();
    describe(200);

    const i32 reach = af.optomechanics.lens_range_upper_limit;
    for (const woi_record& window : af.wois) {
        EXPECT_EQ(window.ratio.woi_state, woi_rising_steeply);
        EXPECT_GE(window.ratio.extrapolated_peak_position, 200 - reach);
        EXPECT_LT(window.ratio.extrapolated_peak_position, 200);
    }
}

TEST_F(InFocusRatio, NeverExpectsAPeakBeyondTheNearEndAhead) {
    search(oq_zeq_af_status_local_search, towards_near);
    lens_went({400, 380});
    rise_without_second_filter();
    describe(400);
    for (const woi_record& window : af.wois)
        EXPECT_EQ(window.ratio.extrapolated_peak_position, af.lens_positions.position_eoc);
}

// The ways ahead are measured from the lens to each expected peak, at least a reference step.
TEST_F(InFocusRatio, TakesTheShortestWayOfTheConfidentWindowsAsReference) {
    af.results.status = oq_zeq_af_status_idle;
    af.search.search_direction = towards_far;
    af.search.reference_step = 17;
    for (i32 index = 0; index < woi_total; ++index) {
        set_values(index, 1000000, 1000000);
        woi(index).ratio.extrapolated_peak_position = 300 - 10 * index;
    }
    describe(300);  // the idle weight of 0.5 is no confidence

    EXPECT_EQ(af.ratio.far_weight_reference, 330);
    EXPECT_EQ(woi(0).ratio.far_weight_base, 17);
    EXPECT_EQ(woi(5).ratio.far_weight_base, 50);
    EXPECT_EQ(woi(14).ratio.far_weight_base, 140);
}

}  // namespace
}  // namespace zeq::test
