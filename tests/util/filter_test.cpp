/*
 * Feeds short sample sequences to each kind of filter and compares its output with means and
 * medians worked out by hand. Most tests go through outputs, which creates a filter, reads it
 * after every sample and destroys it; those that need several channels, a reset or a difference
 * handle the filter themselves.
 */
#include "util/filter.h"

#include <gtest/gtest.h>

namespace zeq {
namespace {

using values = std::vector<i32>;

// The output after each sample; samples are 40 microseconds apart and the window is 100.
values outputs(filter_type type, u32 depth, const values& samples, u32 min_count = 0,
               const values& initial = {}) {
    filter_state* const filter = filter_create(type, depth, initial, 1);
    values seen;
    u64 now_us = 0;
    for (const i32 sample : samples) {
        filter_put_value(filter, sample, {now_us += 40, 100, min_count});
        // The fallback of -1 shows up in the list when the filter holds nothing.
        seen.push_back(filter_value_or(filter, -1));
    }
    filter_destroy(filter);
    return seen;
}

TEST(Filter, MovingAverageTruncatesTowardZeroAndDoesNotOverflow) {
    // The mean covers the samples present so far: -3, then -7 / 2 cut to -3, then 6 / 2.
    EXPECT_EQ(outputs(filter_type_moving_average, 2, {-3, -4, 10}), (values{-3, -3, 3}));
    EXPECT_EQ(outputs(filter_type_moving_average, 3, values(4, INT32_MAX)), values(4, INT32_MAX));
    // A depth of 0 behaves as a depth of 1.
    EXPECT_EQ(outputs(filter_type_moving_average, 0, {5, 7}), (values{5, 7}));
}

TEST(Filter, TrimmedMeanFindsNewExtremesWhenTheOldOnesLeave) {
    // From three samples on, the smallest and the largest are dropped. When 1 leaves, 9, 4 and 2
    // remain and the middle one, 4, is the result.
    EXPECT_EQ(outputs(filter_type_trimmed_mean, 3, {5, 1, 9, 4, 2, 3}), (values{5, 3, 5, 4, 4, 3}));
    EXPECT_EQ(outputs(filter_type_trimmed_mean, 3, {2, 1, 3, 50, -50}), (values{2, 1, 2, 3, 3}));
}

TEST(Filter, MedianCountsUnwrittenSlotsAndTakesTheUpperMiddle) {
    // Two of the five slots are still zero after the third sample, so the sorted slots are 0, 0,
    // 7, 8, 9.
    EXPECT_EQ(outputs(filter_type_median, 5, {7, 9, 8}), (values{0, 0, 7}));
    EXPECT_EQ(outputs(filter_type_median, 4, {1, 2, 3, 4}).back(), 3);
}

TEST(Filter, TimedMeanKeepsItsWindowButAtLeastTheMinimumCount) {
    const values samples{10, 20, 40, 80, 160};
    // At 160 us the first sample is 120 us old and outside the window, leaving 20, 40 and 80,
    // trimmed to 40. A minimum of 9 keeps all four that fit: 10 and 80 are trimmed and 30 remains.
    EXPECT_EQ(outputs(filter_type_timed_trimmed_mean, 4, samples, 1), (values{10, 15, 20, 40, 80}));
    EXPECT_EQ(outputs(filter_type_timed_trimmed_mean, 4, samples, 9), (values{10, 15, 20, 30, 60}));
}

TEST(Filter, SeedOfATimedMeanStaysASample) {
    // Were the seed overwritten, an unwritten zero would be trimmed in its place, giving 50.
    EXPECT_EQ(outputs(filter_type_timed_trimmed_mean, 8, {50, 60}, 2, {100}), (values{75, 60}));
}

TEST(Filter, FloatChannelsAreIndependentAndResetEmptiesThem) {
    filter_state_f* const filter = filter_create_f(filter_type_timed_trimmed_mean, 8, {}, 2);
    filter_put_data_f(filter, std::array{9.0f, 9.0f}, {500, 100, 1});
    // The first sample lies in the future of these two, and so outside their window.
    filter_put_data_f(filter, std::array{1.0f, 10.0f}, {400, 100, 1});
    filter_put_data_f(filter, std::array{2.0f, 30.0f}, {410, 100, 1});
    std::array<float, 2> output{};
    filter_get_data_f(filter, output);
    EXPECT_EQ(output, (std::array{1.5f, 20.0f}));
    // The distances from the reference are averaged: 1 and 0 in the first channel, 10 and 30 in
    // the second.
    filter_get_diff_f(filter, std::array{2.0f, 0.0f}, output);
    EXPECT_EQ(output, (std::array{0.5f, 20.0f}));

    filter_reset_f(filter);
    // An empty filter must leave the caller's values as they are.
    output = {-1, -1};
    filter_get_data_f(filter, output);
    EXPECT_EQ(output, (std::array{-1.0f, -1.0f}));
    filter_destroy(filter);
}

TEST(Filter, ResetCanLeaveASeed) {
    filter_state* const filter = filter_create(filter_type_trimmed_mean, 4, {}, 1);
    for (const i32 sample : {900, 900, 900, 900, 900}) filter_put_value(filter, sample);
    filter_reset(filter, std::array{10});
    EXPECT_EQ(filter_value_or(filter, -1), 10);
    for (const i32 sample : {20, 60}) filter_put_value(filter, sample);
    // Of 10, 20 and 60 the middle stays. One surviving 900 would make the result 40.
    EXPECT_EQ(filter_value_or(filter, -1), 20);
    filter_destroy(filter);
}

TEST(Filter, UnknownKindStaysEmpty) {
    EXPECT_EQ(outputs(filter_type{4}, 2, {5, 7}), (values{-1, -1}));
}

TEST(Filter, DifferenceLooksAtTheFiveNewestSamples) {
    filter_state* const filter = filter_create(filter_type_trimmed_mean, 7, {}, 1);
    for (const i32 sample : {900, 900, 900, 900, 1, -2, 3, -4, 10})
        filter_put_value(filter, sample);
    std::array<i32, 1> difference{};
    filter_get_diff(filter, std::array{0}, difference);
    // The older 900s, two of which are still held, do not count: (1 + 2 + 3 + 4 + 10) / 5 = 4,
    // untrimmed.
    EXPECT_EQ(difference[0], 4);
    filter_destroy(filter);
}

}  // namespace
}  // namespace zeq
