// What each frame's focus values say by themselves: change since the previous frame, contrast,
// percentiles, highlights, and the rescaling of a change of light.
#include "tests/af/search_fixture.h"

namespace zeq::test {
namespace {

class CommonDescriptors : public focus_fixture {
protected:
    void describe() {
        init_focus_parameters(af);
        calculate_common_statistics_descriptors(af);
    }

    void set_all(i32 fv_1, i32 fv_2, i32 luma) {
        for (woi_record& window : af.wois) {
            window.stats.fv_1 = fv_1;
            window.stats.fv_2 = fv_2;
            window.stats.luma_sum = luma;
        }
    }

    // A window with a clipped, featureless spot in its brightest cell.
    void clip(i32 index, i32 saturation_mean) {
        af_statistics& stats = woi(index).stats;
        stats.saturation_mean = saturation_mean;
        stats.cells.extremes = {.saturation_max = 200,
                                .luma_at_saturation_max = 250,
                                .luma_max = 250,
                                .saturation_at_luma_max = 200,
                                .fv_at_luma_max = 100};
    }
};

TEST_F(CommonDescriptors, CallsAnUnchangedWindowBothRisingAndFallingByOne) {
    set_all(100, 80, 1000);
    woi(1).stats.fv_1 = 2000;
    describe();  // the first frame has none before it, and stands in for it
    for (const woi_record& window : af.wois) {
        EXPECT_EQ(window.change.fv_rise_1, 1);
        EXPECT_EQ(window.change.fv_fall_1, 1);
        EXPECT_EQ(window.change.fv_rise_2, 1);
        EXPECT_EQ(window.change.fv_fall_2, 1);
        EXPECT_EQ(window.change.luma_change, 0);
    }
    EXPECT_EQ(woi(0).change.fv_rise_rel_1, 10);  // 1024 / 100
    EXPECT_EQ(woi(1).change.fv_rise_rel_1, 0);   // 1024 / 2000
}

TEST_F(CommonDescriptors, MeasuresTheChangeFromTheFrameBefore) {
    set_all(1000, 800, 5000);
    describe();
    af.frame_counter = 1;
    woi(0).stats.fv_1 = 1256;  // a quarter more
    woi(0).stats.luma_sum = 4000;
    woi(1).stats.fv_2 = 600;
    describe();

    EXPECT_EQ(woi(0).change.fv_rise_1, 256);
    EXPECT_EQ(woi(0).change.fv_fall_1, -256);
    EXPECT_EQ(woi(0).change.fv_rise_rel_1, 208);  // 1024 / 1256 * 256, truncated
    EXPECT_EQ(woi(0).change.luma_change, 1000);
    EXPECT_EQ(woi(1).change.fv_fall_2, 200);
    EXPECT_EQ(woi(1).change.fv_rise_2, -200);
    EXPECT_EQ(woi(0).change.previous_fv_rise_1, 1);
}

// The means take in the previous frame's as if it were one more window.
TEST_F(CommonDescriptors, CarriesTheMeansOverFromFrameToFrame) {
    set_all(1500, 1000, 1000);
    af.common.fv_mean_1 = 1500;
    describe();
    EXPECT_EQ(af.common.fv_mean_1, (1500 + 15 * 1500) / 15);
}

TEST_F(CommonDescriptors, TakesThePercentilesOfTheFrameWhileIdleAndOfThePeaksWhileSearching) {
    for (i32 index = 0; index < woi_total; ++index) {
        woi(index).stats.fv_1 = 100 * (woi_total - index);  // 1500 down to 100
        woi(index).course.peak_fv = 10 * (index + 1);       // 10 up to 150
    }
    describe();
    EXPECT_EQ(af.common.fv_percentile_30, 500);  // ranks 4 and 13 of 15
    EXPECT_EQ(af.common.fv_percentile_87, 1400);

    af.results.status = oq_zeq_af_status_local_search;
    describe();
    EXPECT_EQ(af.common.fv_percentile_30, 50);
    EXPECT_EQ(af.common.fv_percentile_87, 140);

    af.results.status = oq_zeq_af_status_success;
    for (woi_record& window : af.wois) window.stats.fv_1 = 7;
    describe();
    EXPECT_EQ(af.common.fv_percentile_30, 50);
}

TEST_F(CommonDescriptors, SortsWindowsIntoContrastClasses) {
    set_all(0, 0, 1000);
    const i32 levels[] = {262143, 262144, 524288, 786432, 1048576, 1572864};
    for (i32 index = 0; index < 6; ++index) woi(index).stats.fv_1 = levels[index];
    describe();
    EXPECT_EQ(af.common.contrast_class_counts, (contrast_counts{9 + 1, 1, 1, 1, 1, 1}));
}

TEST_F(CommonDescriptors, DropsAClippedWindowOnlyFromASearchThatCanSpareIt) {
    set_all(1000000, 800000, 5000);
    search(oq_zeq_af_status_local_search, towards_near, 17, 0);  // unchanged brightness
    af.request.frame_use = oq_zeq_frame_use_preview;
    validate_all();
    clip(3, 40);  // more than an eighth of the window clipped
    clip(4, 15);  // a bright spot, but little of the window
    describe();
    EXPECT_TRUE(af.selection.saturated_woi_mask.has(3));
    EXPECT_TRUE(af.selection.saturated_woi_mask.has(4));
    EXPECT_EQ(af.selection.saturated_woi_count, 2u);
    EXPECT_FALSE(af.selection.valid_woi_mask.has(3));
    EXPECT_TRUE(af.selection.valid_woi_mask.has(4));
    EXPECT_EQ(af.selection.valid_woi_count, woi_total - 1);
    EXPECT_EQ(af.selection.valid_unsaturated_woi_count, woi_total - 2);

    validate_all();
    af.request.frame_use = oq_zeq_frame_use_still;  // which has no time for another search
    describe();
    EXPECT_TRUE(af.selection.valid_woi_mask.has(3));

    af.results.status = oq_zeq_af_status_idle;
    af.request.frame_use = oq_zeq_frame_use_preview;
    validate_all();
    describe();
    EXPECT_TRUE(af.selection.saturated_woi_mask.has(3));
}

TEST_F(CommonDescriptors, IgnoresClippingInADarkCorner) {
    set_all(1000000, 800000, 5000);
    clip(3, 40);
    woi(3).stats.cells.extremes.luma_at_saturation_max = 60;  // the clipped cell is dark
    woi(3).stats.cells.extremes.saturation_at_luma_max = 0;   // and the brightest one clean
    describe();
    EXPECT_FALSE(af.selection.saturated_woi_mask.has(3));
}

TEST_F(CommonDescriptors, SeesNewStatisticsUnlessEveryValueRepeats) {
    set_all(1000, 800, 5000);
    describe();
    af.frame_counter = 1;
    EXPECT_FALSE(verify_statistics(af));
    woi(9).stats.fv_1 = 1001;
    EXPECT_TRUE(verify_statistics(af));
    woi(9).stats.fv_1 = 0;
    set_history(woi(9).stats.fv_history_1, 1, {0, 0});
    EXPECT_TRUE(verify_statistics(af));
}

// ---- Rescaling a change of light

class Normalization : public CommonDescriptors {
protected:
    Normalization() {
        set_all(1000, 800, 5000);
        describe();
        af.frame_counter = 1;
    }
};

TEST_F(Normalization, RescalesEachWindowToThePreviousBrightness) {
    set_all(1000, 800, 4000);  // a fifth darker; each value is scaled by 5000 / 4000
    normalize_focus_values(af);
    EXPECT_EQ(af.scene.normalization_state, brightness_trend::darker);
    EXPECT_TRUE(af.scene.normalization_needed);
    EXPECT_EQ(woi(0).stats.fv_1, 1250);
    EXPECT_EQ(woi(0).stats.fv_2, 1000);
}

TEST_F(Normalization, LeavesAMovingSubjectAloneButNotAChangedExposure) {
    // As many windows got brighter as got darker: something moved, the light did not change.
    for (i32 index = 0; index < woi_total; ++index)
        woi(index).stats.luma_sum = index % 2 == 0 ? 5500 : 4500;
    normalize_focus_values(af);
    EXPECT_EQ(af.scene.normalization_state, brightness_trend::steady);
    EXPECT_FALSE(af.scene.normalization_needed);
    EXPECT_EQ(woi(0).stats.fv_1, 1000);

    // Then only an exposure change rescales, and all windows alike.
    af.scene.exposure_history.at(af.frame_counter) = 10000;
    af.scene.exposure_change = 1000;
    normalize_focus_values(af);
    EXPECT_EQ(af.scene.normalization_state, brightness_trend::brighter);
    for (const woi_record& window : af.wois) EXPECT_EQ(window.stats.fv_1, 900);
}

TEST_F(Normalization, SkipsTheExposureTestWithoutAnExposure) {
    for (i32 index = 0; index < woi_total; ++index)
        woi(index).stats.luma_sum = index % 2 == 0 ? 5500 : 4500;
    af.scene.exposure_history.at(af.frame_counter) = 0;
    af.scene.exposure_change = -1000;
    normalize_focus_values(af);
    EXPECT_EQ(af.scene.normalization_state, brightness_trend::steady);
    EXPECT_EQ(woi(0).stats.fv_1, 1000);
}

}  // namespace
}  // namespace zeq::test
