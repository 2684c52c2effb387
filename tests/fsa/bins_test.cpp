// Histogram records of 256 bins.
#include <gtest/gtest.h>

#include <vector>

#include "fsa/bins.h"

namespace zeq::test {
namespace {

TEST(Bins, InitHistogramEmptiesEveryPresentArrayAndNothingAroundIt) {
    constexpr u32 guard = 0xA5A5A5A5;
    constexpr size_t guard_bins = 4;
    std::vector<std::vector<u32>> rooms(all_histogram_arrays.size(),
                                        std::vector<u32>(fsa_bin_count + 2 * guard_bins, guard));
    oq_zeq_histogram histogram{};
    for (size_t array = 0; array < all_histogram_arrays.size(); ++array)
        histogram.*all_histogram_arrays[array] = &rooms[array][guard_bins];
    histogram.rgb = nullptr;
    histogram.y_count = histogram.rgb_count = 7;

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
    const auto bins_for = [&](u32 total, std::vector<float> fractions) {
        const percentile_bins found = find_percentiles(bins.data(), total, fractions);
        return std::vector<u32>(found.begin(), found.begin() + std::ssize(fractions) + 1);
    };
    EXPECT_EQ(bins_for(20, {0.25f, 0.3f, 0.5f, 0.55f, 0.6f, 1}),
              (std::vector<u32>{1, 7, 7, 8, 200, 200, 0xFFFFFFFF}));
    EXPECT_EQ(bins_for(40, {0.5f, 0.75f}), (std::vector<u32>{200, 30, 0xFFFFFFFF}));
}

}  // namespace
}  // namespace zeq::test
