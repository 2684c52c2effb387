// Temporal filters: each smooths one short vector of measurements over frames.
//
// A filter has no lock, and even reading a median writes into it. Every function accepts a null
// filter and then does nothing. A sample or output vector has one value per channel.
#pragma once

#include <span>
#include <type_traits>

#include "base/convert.h"

namespace zeq {

enum filter_type : u32 {
    filter_type_moving_average = 0,
    filter_type_trimmed_mean = 1,        // from three samples on, without the two extremes
    filter_type_timed_trimmed_mean = 2,  // the same, over the samples of a time window
    filter_type_median = 3,  // of the whole ring, unwritten zeros included; integers only
};

template <class Sample>
struct temporal_filter {
    using sum_type = std::conditional_t<std::is_integral_v<Sample>, i64, Sample>;

    std::span<u64> timestamps;  // timed kind: per slot, microseconds
    std::span<Sample> ring;     // channel-major: slot s of channel c is element c * depth + s
    std::span<Sample> min;      // per channel, of the samples in the mean; median: the work area
    std::span<Sample> max;
    std::span<sum_type> sum;
    filter_type type = filter_type_moving_average;
    bool window_active = false;  // timed kind: the start-up phase, which ignores time, is over
    u32 depth = 0;
    u32 channels = 0;
    u32 write_index = 0;  // the oldest slot; timed kind: the next slot, and may equal `depth`
    u32 count = 0;        // samples in the mean
    u32 valid_past = 0;   // timed kind: samples in the ring
};

using filter_state = temporal_filter<i32>;
using filter_state_f = temporal_filter<float>;

// When a sample was taken, and which earlier ones the timed kind averages with it: those at most
// `window_us` older, but at least `min_count` in all. The other kinds ignore it.
struct filter_timing {
    u64 timestamp_us = 0;
    u32 window_us = 0;
    u32 min_count = 0;
};

// Null when memory is short. A depth of 0 counts as 1. `initial` is a first sample, or empty.
filter_state* filter_create(filter_type type, u32 depth, std::span<const i32> initial,
                            u32 channels);
filter_state_f* filter_create_f(filter_type type, u32 depth, std::span<const float> initial,
                                u32 channels);
void filter_destroy(filter_state* filter);
void filter_destroy(filter_state_f* filter);

// Gives an empty filter its first sample.
void filter_init(filter_state* filter, std::span<const i32> initial);
void filter_init_f(filter_state_f* filter, std::span<const float> initial);

// Returns the filter to its state after creation.
void filter_reset(filter_state* filter, std::span<const i32> initial = {});
void filter_reset_f(filter_state_f* filter, std::span<const float> initial = {});

void filter_put_data(filter_state* filter, std::span<const i32> sample, filter_timing timing = {});
void filter_put_data_f(filter_state_f* filter, std::span<const float> sample,
                       filter_timing timing = {});

// Writes nothing while the filter is empty. Integers are truncated toward zero.
void filter_get_data(filter_state* filter, std::span<i32> output);
void filter_get_data_f(filter_state_f* filter, std::span<float> output);

// The mean absolute difference between `reference` and the newest samples, at most five. Writes
// nothing while the filter is empty. An untimed filter must be full for them to be the newest.
void filter_get_diff(const filter_state* filter, std::span<const i32> reference,
                     std::span<i32> output);
void filter_get_diff_f(const filter_state_f* filter, std::span<const float> reference,
                       std::span<float> output);

// The value of `rank` (from 0) in ascending order. `work` is as long as `values`.
i32 calculate_ith_smallest(std::span<const i32> values, std::span<i32> work, size_t rank);

// For filters of one channel.
void filter_put_value(filter_state* filter, i32 sample, filter_timing timing = {});
void filter_put_value_f(filter_state_f* filter, float sample, filter_timing timing = {});
i32 filter_value_or(filter_state* filter, i32 if_empty);
float filter_value_or_f(filter_state_f* filter, float if_empty);

}  // namespace zeq
