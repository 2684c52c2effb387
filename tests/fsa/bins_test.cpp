// Histogram records of 256 bins.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fsa/bins.h"

namespace zeq::test {
namespace {

TEST(Bins, InitHistogramEmptiesEveryPresentArrayAndNothingAroundIt) {
    constexpr u32 guard = 0xA5A5A5A5;
    constexpr size_t guard_bins = 4;
    // Each array gets a room of 4 + 256 + 4 values, and the histogram points 4 values in. A write
    // just before or after the bins then changes a guard value.
    std::vector<std::vector<u32>> rooms(all_histogram_arrays.size(),
                                        std::vector<u32>(fsa_bin_count + 2 * guard_bins, guard));
    oq_zeq_histogram histogram{};
    for (size_t array = 0; array < all_histogram_arrays.size(); ++array)
        histogram.*all_histogram_arrays[array] = &rooms[array][guard_bins];
    // The array is detached only after its room was set up, so its whole room, bins included, must
    // keep the guard value.
    histogram.rgb = nullptr;
    histogram.y_count = histogram.rgb_count = 7;

    // The rectangle is given by its edges and recorded by its size: 12 - 2 is a width of 10, and 8
    // - 3 a height of 5.
    init_histogram_roi(histogram, {2, 3, 12, 8});

    EXPECT_EQ(histogram.rgb, nullptr);
    for (size_t array = 0; array < all_histogram_arrays.size(); ++array) {
        const std::vector<u32>& room = rooms[array];
        for (size_t bin = 0; bin < room.size(); ++bin) {
            const bool is_bin = bin >= guard_bins && bin < guard_bins + fsa_bin_count;
            const bool is_absent = all_histogram_arrays[array] == &oq_zeq_histogram::rgb;
            EXPECT_EQ(room[bin], is_bin && !is_absent ? 0 : guard) << array << ", " << bin;
        }
    }
    EXPECT_EQ(histogram.bin_count, fsa_bin_count);
    EXPECT_EQ(histogram.y_count + histogram.rgb_count, 0u);
    EXPECT_EQ(
        std::tie(histogram.roi_left, histogram.roi_top, histogram.roi_width, histogram.roi_height),
        std::tuple(2u, 3u, 10u, 5u));
}

// Bins 0 and 1 start the walk together; a fraction that the bins do not reach gives its threshold.
TEST(Bins, APercentileIsTheFirstBinWhereTheRunningSumReachesItsThreshold) {
    std::vector<u32> bins(fsa_bin_count);
    bins[0] = 3;
    bins[1] = 2;
    bins[7] = 5;
    bins[8] = 1;
    bins[200] = 9;
    // One value more than the fractions is returned, so that the 0xFFFFFFFF that ends the list is
    // checked as well.
    const auto bins_for = [&](u32 total, std::vector<float> fractions) {
        const percentile_bins found = find_percentiles(bins.data(), total, fractions);
        return std::vector<u32>(found.begin(), found.begin() + std::ssize(fractions) + 1);
    };
    // The running sums are 5 at bin 1, 10 at bin 7, 11 at bin 8 and 20 at bin 200. Of a total of
    // 20, 0.25 asks for 5 and stops at bin 1, while 0.3 asks for 6 and has to go on to bin 7.
    EXPECT_EQ(bins_for(20, {0.25f, 0.3f, 0.5f, 0.55f, 0.6f, 1}),
              (std::vector<u32>{1, 7, 7, 8, 200, 200, 0xFFFFFFFF}));
    // The bins hold only 20 counts. Half of 40 is just reached at bin 200; three quarters ask for
    // 30, which is never reached, so 30 itself is returned.
    EXPECT_EQ(bins_for(40, {0.5f, 0.75f}), (std::vector<u32>{200, 30, 0xFFFFFFFF}));
}

// Two bins whose sum needs 33 bits, ahead of the walk.
TEST(Bins, APercentileWalkSumsBinsInSixtyFourBits) {
    std::vector<u32> bins(fsa_bin_count);
    bins[2] = 0xFFFFFFFF;
    bins[3] = 1;
    bins[200] = 5;
    // Bins 2 and 3 add up to 2^32, which wraps to 0 in 32 bits. Both thresholds would then be
    // missed at bin 2, where they belong.
    const percentile_bins found = find_percentiles(bins.data(), 0xFFFFFFFF, std::array{0.5f, 1.0f});
    EXPECT_EQ(std::vector<u32>(found.begin(), found.begin() + 3),
              (std::vector<u32>{2, 2, 0xFFFFFFFF}));
}

TEST(Bins, TheMeanBinIsTheCountWeightedMeanOfTheBinNumbers) {
    std::vector<u32> bins(fsa_bin_count);
    EXPECT_EQ(mean_bin(bins.data()), 0);
    bins[1] = 1;
    bins[4] = 3;
    // The sum 1 * 1 + 4 * 3 is 13, over 1 + 3 counts.
    EXPECT_EQ(mean_bin(bins.data()), 13 / 4.0f);
    // Counts beyond 32 bits, in sums that must not wrap.
    bins[1] = bins[4] = 0;
    bins[0] = bins[255] = 0xFFFFFFFF;
    EXPECT_EQ(mean_bin(bins.data()), 127.5f);
}

// Bins of any size up to 32 bits, the largest that 16 bits hold and the least that they do not.
TEST(Bins, TheMeanBinOfSmallAndLargeBinsIsThatOfThePlainSums) {
    std::mt19937 random(3);
    constexpr std::array<u32, 5> largest{1000, 32767, 32768, 1 << 24, 0xFFFFFFFF};
    for (int trial = 0; trial < 400; ++trial) {
        const u32 spread = 1 + wrap_to<u32>(random() % 16);
        const u32 top = largest[wrap_to<size_t>(trial) % largest.size()];
        std::vector<u32> bins(fsa_bin_count);
        for (u32& bin : bins)
            bin = random() % spread == 0 ? wrap_to<u32>(random() % (u64{top} + 1)) : 0;
        // Random draws seldom hit the limit itself, so every seventh trial sets it. As 7 and 5
        // share no factor, each of the five limits gets its turn.
        if (trial % 7 == 0) bins[random() % fsa_bin_count] = top;

        u64 count = 0;
        u64 moment = 0;
        for (u32 bin = 0; bin < fsa_bin_count; ++bin) {
            count += bins[bin];
            moment += u64{bin} * bins[bin];
        }
        const float expected = count != 0 ? to_float(moment) / to_float(count) : 0;
        // The comparison is exact: both sums are kept as integers and rounded to float once, just
        // before the division. Sums gathered in float would round differently for large bins.
        ASSERT_EQ(mean_bin(bins.data()), expected) << trial;
    }
}

}  // namespace
}  // namespace zeq::test
