// The per-sensor-mode histograms, their low percentiles and the values learnt from them.
#include "tests/af/search_fixture.h"

namespace zeq::test {
namespace {

// Outside the class, the plain name bin_count means this pair; learning_histogram::bin_count is
// the number of bins, 30, so that the last bin is 29.
struct bin_count {
    u16 bin;
    u32 entries;
};

// min_bin is taken as given, not worked out from the filled bins: pass the lowest filled bin, or
// learning_histogram::bin_count for an empty histogram. Name a bin only once, since a repeat would
// overwrite the bin but still add to count.
learning_histogram histogram_of(u16 min_bin, std::initializer_list<bin_count> filled) {
    learning_histogram histogram{.min_bin = min_bin};
    for (const bin_count& entry : filled) {
        histogram.bins[entry.bin] = entry.entries;
        histogram.count += entry.entries;
    }
    return histogram;
}

TEST(FocusLearningHistogram, ThePercentileIsTheFirstBinPastTheShareThatOutweighsTheNextOne) {
    struct walk {
        const char* what;
        learning_histogram histogram;
        float fraction;
        u16 bin;
    };
    // First case: 5 % of 17 is 0.85, which the 5 in bin 3 pass, but bin 4 holds 10, so the walk
    // goes on to bin 4. Second: 5 % of 200 is 10, and 5 + 1 fall short of it up to bin 8. Third:
    // 65539 is 65536 + 3, so the next bin weighs only 3 against 5.
    const walk walks[] = {
        {"outweighs the next bin only with the one after it",
         histogram_of(3, {{3, 5}, {4, 10}, {5, 2}}), 0.05f, 4},
        {"outweighs the next bin but not the share", histogram_of(3, {{3, 5}, {4, 1}, {9, 194}}),
         0.05f, 9},
        {"only the next bin's low 16 bits count", histogram_of(3, {{3, 5}, {4, 65539}}), 0.00001f,
         3},
        {"from the second last bin on, no summing", histogram_of(29, {{29, 7}}), 0.05f, 29},
        {"the walk stops short of the last bin", histogram_of(0, {{0, 1}, {29, 100}}), 0.05f, 29},
    };
    for (const walk& w : walks) {
        EXPECT_EQ(find_histogram_n_percent_min_ind(w.histogram, w.fraction), w.bin) << w.what;
    }
}

// Both accessors refer to slot 0, so a test seeds the state, calls learn_resolution and reads the
// result back through the same names.
class FocusLearningFromHistograms : public focus_fixture {
protected:
    resolution_data& data() { return af.learning.data.resolution_list[0]; }
    resolution_parameters& learnt() { return af.learning.parameters.resolutions[0]; }
};

TEST_F(FocusLearningFromHistograms,
       TheFilterRatioMovesTowardsItsFifthPercentileByTheLogarithmOfTheCount) {
    // With a single filled bin the percentile is bin 10 whatever the share, which leaves only the
    // size of the step to check: about 0.0028, from 1.25 to 1.2528.
    data().ratio_histogram = histogram_of(10, {{10, 100}});
    learnt().learned_filter_ratio = 1.25f;
    learn_resolution(af);
    // 1.2464 + 10 bins of 0.012464 is 1.37104; 0.005 * 0.12104 * ln 100 of the way there.
    EXPECT_NEAR(learnt().learned_filter_ratio, 1.25f + 0.005 * 0.12104 * std::log(100.0), 1e-6);
}

TEST_F(FocusLearningFromHistograms,
       TheMinimumContrastMovesTowardsTheLowPercentileNeverBelowOneBin) {
    struct step {
        u16 bin;
        u32 learned;
        u32 expected;
    };
    // 100 entries: each step is 0.005 * ln 100 = 2.3 % of the distance, truncated.
    const step steps[] = {
        {4, 10000, 9862},  // towards 4000: 6000 * 0.0230259 = 138.2
        {0, 500, 511},     // bin 0 stands for one bin width, 1000: 500 * 0.0230259 = 11.5
        {2, 2000, 2000},   // already there
    };
    for (const step& s : steps) {
        // 100 entries are fewer than the 1024 from which the bin width adapts, so the unit has to
        // stay at 1000 and bin 4 keeps meaning 4000.
        data().fv_histogram = histogram_of(s.bin, {{s.bin, 100}});
        learnt().fv_histogram_unit = 1000;
        learnt().learned_min_contrast = s.learned;
        learn_resolution(af);
        EXPECT_EQ(learnt().learned_min_contrast, s.expected) << "bin " << s.bin;
        EXPECT_EQ(learnt().fv_histogram_unit, 1000u) << "bin " << s.bin;
    }
}

TEST_F(FocusLearningFromHistograms,
       FromAThousandEntriesTheBinWidthFollowsBothEndsAndTheHistogramRestarts) {
    // unit is the width expected after one call: 1000 * 0.8 = 800 if the entries crowd at the low
    // end, 1000 * 1.25 = 1250 if they crowd at the high end.
    struct adaptation {
        const char* what;
        learning_histogram histogram;
        u32 unit;
    };
    // A thirtieth of 1024 is 34.13, two thirtieths 68.27, 65 % 665.6 and 75 % 768.
    const adaptation adaptations[] = {
        {"more than a thirtieth in the first bin", histogram_of(0, {{0, 35}, {15, 989}}), 800},
        {"a thirtieth exactly", histogram_of(0, {{0, 34}, {15, 990}}), 1000},
        {"two thirtieths in the first two bins", histogram_of(0, {{0, 34}, {1, 35}, {15, 955}}),
         800},
        {"65 % in the last bin", histogram_of(15, {{15, 358}, {29, 666}}), 1250},
        {"75 % in the last two bins", histogram_of(15, {{15, 254}, {28, 150}, {29, 620}}), 1250},
        {"neither", histogram_of(15, {{15, 359}, {28, 100}, {29, 565}}), 1000},
        {"fewer than 1024 entries", histogram_of(0, {{0, 1023}}), 1000},
    };
    // The counts sit just beside the limits: 35 passes 34.13 and 34 does not; 34 + 35 = 69 passes
    // 68.27 though 34 alone is too few; 666 passes 665.6; 150 + 620 = 770 passes 768 though 620
    // alone is too few.
    for (const adaptation& a : adaptations) {
        data().fv_histogram = a.histogram;
        learnt().fv_histogram_unit = 1000;
        learnt().learned_min_contrast = 131072;
        learn_resolution(af);
        EXPECT_EQ(learnt().fv_histogram_unit, a.unit) << a.what;
        // A bin number is a value divided by the width, so entries sorted with the old width would
        // stand for other values under the new one; a changed width therefore goes with an emptied
        // histogram.
        const bool restarted = a.unit != 1000;
        EXPECT_EQ(data().fv_histogram.count, restarted ? 0u : a.histogram.count) << a.what;
        if (restarted) {
            // A min_bin of 30, one past the last bin, marks a histogram without entries.
            EXPECT_EQ(data().fv_histogram.min_bin, learning_histogram::bin_count) << a.what;
            EXPECT_EQ(data().fv_histogram.bins, learning_histogram{}.bins) << a.what;
        }
    }
}

TEST_F(FocusLearningFromHistograms,
       WindowsAboveTwiceTheMinimumContrastFeedTheRatioHistogramUnsaturatedOnly) {
    constexpr i32 c2 = 262144;
    // The ratio is fv_slope plus the learnt ratio, so the slopes of 1.3f - blurred_ratio below
    // give a ratio of 1.3 only with this value.
    learnt().learned_filter_ratio = blurred_ratio;
    learnt().fv_histogram_unit = 16384;
    // Both histograms start empty with min_bin at 30, so the values 0 and 16 checked at the end
    // show that new entries pull it down.
    data().ratio_histogram = histogram_of(learning_histogram::bin_count, {});
    data().fv_histogram = histogram_of(learning_histogram::bin_count, {});
    // fv_slope is the ratio over the learnt one: 1.3 lands (1.3 - 1.2464) * 80.23 = 4.3 bins up.
    woi(0).stats.fv_1 = c2 + 1;
    woi(0).ratio.fv_slope = 1.3f - blurred_ratio;
    woi(1).stats.fv_1 = c2;  // focus-value histogram only
    woi(1).ratio.fv_slope = 1.3f - blurred_ratio;
    woi(2).stats.fv_1 = c2 * 4;  // saturated: neither
    af.selection.saturated_woi_mask.add(2);
    woi(3).stats.fv_1 = c2 + 1;  // far above and below the range: the end bins
    woi(3).ratio.fv_slope = 100;
    woi(4).stats.fv_1 = c2 + 1;
    woi(4).ratio.fv_slope = -100;

    learn_resolution(af);
    const learning_histogram& ratios = data().ratio_histogram;
    // Windows 0, 3 and 4 are one above the limit and count; window 1 lies exactly on it and does
    // not. Ratios out of range are kept in the end bins, not dropped.
    EXPECT_EQ(ratios.count, 3u);
    EXPECT_EQ(ratios.bins[4], 1u);
    EXPECT_EQ(ratios.bins[0], 1u);
    EXPECT_EQ(ratios.bins[29], 1u);
    EXPECT_EQ(ratios.min_bin, 0);
    // c2 / 16384 = 16 and (c2 + 1) / 16384 = 16 for four windows; the other ten are empty.
    const learning_histogram& values = data().fv_histogram;
    EXPECT_EQ(values.count, 4u);
    EXPECT_EQ(values.bins[16], 4u);
    EXPECT_EQ(values.min_bin, 16);
}

}  // namespace
}  // namespace zeq::test
