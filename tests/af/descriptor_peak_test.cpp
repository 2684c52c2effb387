// Where a window's peak lies: the parabola through its last three samples, and the admission of
// peaks to the list from near to far.
#include "tests/af/search_fixture.h"

namespace zeq::test {
namespace {

struct three_samples {
    lens_direction direction;
    std::initializer_list<i32> positions;  // the latest first
    std::initializer_list<i32> values;
    i32 expected;
};

class PeakInterpolation : public focus_fixture {
protected:
    i32 interpolate(const three_samples& samples, woi_peak_fit* fit = nullptr) {
        search(oq_zeq_af_status_extended_search, samples.direction);
        lens_went(samples.positions);
        set_history(woi(0).stats.fv_history_1, af.frame_counter, samples.values);
        return calculate_peak_lens_position(af, woi(0), woi(0).stats.fv_history_1, default_position,
                                            fit);
    }

    static constexpr i32 default_position = 777;
};

TEST_F(PeakInterpolation, FindsTheVertexOfTheParabolaThroughAStrictMaximum) {
    // Through (100, 10), (110, 20), (120, 15) the vertex lies at 111 2/3.
    const three_samples cases[] = {
        {towards_far, {100, 110, 120}, {10, 20, 10}, 110},
        {towards_near, {120, 110, 100}, {10, 20, 10}, 110},
        {towards_far, {100, 110, 120}, {10, 20, 15}, 112},
        {towards_near, {120, 110, 100}, {15, 20, 10}, 112},
    };
    for (const three_samples& samples : cases) {
        woi_peak_fit fit;
        EXPECT_EQ(interpolate(samples, &fit), samples.expected);
        EXPECT_TRUE(fit.peak_fit_valid);
        EXPECT_LT(fit.peak_fit_a, 0);
    }
}

TEST_F(PeakInterpolation, KeepsTheDefaultUnlessTheMiddleSampleIsAStrictMaximumOnASteadyLens) {
    const three_samples cases[] = {
        {towards_far, {100, 110, 120}, {20, 20, 10}, default_position},   // not strict
        {towards_far, {100, 110, 120}, {30, 20, 10}, default_position},   // still rising
        {towards_far, {110, 110, 120}, {10, 20, 10}, default_position},   // the lens stood still
        {towards_near, {100, 110, 120}, {10, 20, 10}, default_position},  // against the search
        {towards_far, {0, 110, 120}, {10, 20, 10}, default_position},     // not driven
    };
    for (const three_samples& samples : cases) {
        woi_peak_fit fit;
        EXPECT_EQ(interpolate(samples, &fit), samples.expected);
        EXPECT_FALSE(fit.peak_fit_valid);
    }
}

TEST_F(PeakInterpolation, KeepsTheDefaultWhileTheLensTurns) {
    af.search.reverse_needed = true;
    EXPECT_EQ(interpolate({towards_far, {100, 110, 120}, {10, 20, 10}, 0}), default_position);
}

// In single precision the curvature of so flat a top cancels out, and the vertex would land far
// outside the samples.
TEST_F(PeakInterpolation, TakesTheHighestSampleWhenRoundingFlattensTheTop) {
    woi_peak_fit fit;
    fit.peak_fit_valid = true;
    EXPECT_EQ(interpolate({towards_far, {280, 300, 325}, {2000000, 2000001, 2000000}, 0}, &fit),
              300);
    EXPECT_FALSE(fit.peak_fit_valid);
}

TEST_F(PeakInterpolation, OnlyMarksTheWindowAfterTheVeryFirstStep) {
    const three_samples samples{towards_far, {100, 110, 120}, {10, 20, 10}, 0};
    search(oq_zeq_af_status_local_search, samples.direction);
    lens_went(samples.positions);
    set_history(woi(3).stats.fv_history_1, af.frame_counter, samples.values);
    af.search.local_search_flags = local_initial;
    af.search.previous_search_direction = no_direction;

    EXPECT_EQ(calculate_peak_lens_position(af, woi(3), woi(3).stats.fv_history_1, 42, nullptr), 42);
    EXPECT_TRUE(af.peaks.marked_peak_mask.has(3));
    EXPECT_EQ(af.peaks.marked_peak_count, 1);
}

// ---- The list of peaks

class PeakList : public focus_fixture {
protected:
    PeakList() {
        search(oq_zeq_af_status_extended_search, towards_near);
        validate_all();
    }

    // A window that climbed by half its peak value, and has fallen back since, peaking at `peak`.
    void give_clear_peak(i32 index, i32 peak) {
        woi_record& window = woi(index);
        window.course.peak_fv = 1000;
        window.course.fv_high = 1000;
        window.course.fv_low = 500;
        window.course.fv_drop = 500;
        window.stats.fv_1 = 900;
        window.ratio.step_weight = 1;
        window.ratio.woi_state = woi_at_peak;
        window.peaks.peak_position = peak;
        window.peaks.second_peak_position = peak;
        window.peaks.peak_interval = {peak - 5, peak + 5};
        window.peaks.second_peak_interval = window.peaks.peak_interval;
        window.forward = window.peaks;
    }
};

TEST_F(PeakList, ListsPeaksFromNearToFarAndChoosesTheNearest) {
    give_clear_peak(4, 250);
    give_clear_peak(9, 300);
    give_clear_peak(2, 200);
    give_clear_peak(5, 300);
    for (const i32 index : {4, 9, 2, 5}) EXPECT_TRUE(find_true_peaks(af, woi(index)));

    const listed_peak expected[] = {{300, 9}, {300, 5}, {250, 4}, {200, 2}};
    ASSERT_EQ(af.peaks.listed_peak_count, 4);
    for (size_t rank = 0; rank < std::size(expected); ++rank) {
        EXPECT_EQ(af.peaks.peak_list[rank].position, expected[rank].position) << rank;
        EXPECT_EQ(af.peaks.peak_list[rank].woi, expected[rank].woi) << rank;
    }
    EXPECT_EQ(af.peaks.chosen_woi, 9);
    EXPECT_TRUE(af.peaks.listed_peak_mask.has(5));
}

TEST_F(PeakList, RejectsAPeakThatNeverStoodOut) {
    give_clear_peak(1, 250);
    woi(1).course.fv_drop = 0;
    woi(1).ratio.woi_rise_flag = false;
    EXPECT_FALSE(find_true_peaks(af, woi(1)));

    give_clear_peak(2, 250);
    woi(2).forward.peak_interval = {100, 120};  // the first pass found it elsewhere
    woi(2).forward.peak_position = 110;
    EXPECT_FALSE(find_true_peaks(af, woi(2)));

    give_clear_peak(3, 250);
    af.search.search_pass = focus_pass::reverse;  // which lists only what the forward pass did
    EXPECT_FALSE(find_true_peaks(af, woi(3)));
    EXPECT_EQ(af.peaks.listed_peak_count, 0);
    EXPECT_EQ(af.peaks.chosen_woi, no_woi);
}

// The final choice looks again at every rising window, so one window can be listed twice.
TEST_F(PeakList, CountsEveryListingButStoresNoMoreThanOneEntryPerWindow) {
    for (i32 index = 0; index < woi_total; ++index) give_clear_peak(index, 200 + index);
    for (i32 index = 0; index < woi_total; ++index) EXPECT_TRUE(find_true_peaks(af, woi(index)));
    for (const i32 index : {0, 14, 7}) EXPECT_TRUE(find_true_peaks(af, woi(index)));

    EXPECT_EQ(af.peaks.listed_peak_count, woi_total + 3);
    ASSERT_EQ(af.peaks.peak_list.size(), size_t{woi_total});
    EXPECT_EQ(af.peaks.peak_list.front().woi, 14);
    EXPECT_EQ(af.peaks.peak_list[1].woi, 14);
    EXPECT_EQ(af.peaks.chosen_woi, 14);
    for (size_t rank = 1; rank < af.peaks.peak_list.size(); ++rank)
        EXPECT_GE(af.peaks.peak_list[rank - 1].position, af.peaks.peak_list[rank].position);
}

}  // namespace
}  // namespace zeq::test
