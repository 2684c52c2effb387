#include "util/filter.h"

#include <algorithm>
#include <cstdlib>

#include "base/block.h"

namespace zeq {
namespace {

constexpr u32 max_diff_samples = 5;

bool is_trimmed(filter_type type) {
    return type == filter_type_trimmed_mean || type == filter_type_timed_trimmed_mean;
}

template <class Sample>
std::span<Sample> channel_ring(const temporal_filter<Sample>& filter, u32 channel) {
    return filter.ring.subspan(size_t{channel} * filter.depth, filter.depth);
}

template <class Sample>
u32 slot_before(const temporal_filter<Sample>& filter, u32 slot) {
    return (slot == 0 ? filter.depth : slot) - 1;
}

template <class Sample>
void store(temporal_filter<Sample>& filter, u32 slot, std::span<const Sample> sample) {
    for (u32 c = 0; c < filter.channels; ++c) channel_ring(filter, c)[slot] = sample[c];
}

// Takes the sample in `slot` into the mean.
template <class Sample>
void include(temporal_filter<Sample>& filter, u32 slot) {
    const bool first = filter.count == 0;
    for (u32 c = 0; c < filter.channels; ++c) {
        const Sample value = channel_ring(filter, c)[slot];
        filter.sum[c] = first ? value : filter.sum[c] + value;
        if (!is_trimmed(filter.type)) continue;
        if (first || value < filter.min[c]) filter.min[c] = value;
        if (first || value > filter.max[c]) filter.max[c] = value;
    }
    ++filter.count;
}

template <class Sample>
void replace_oldest(temporal_filter<Sample>& filter, std::span<const Sample> sample) {
    for (u32 c = 0; c < filter.channels; ++c) {
        const std::span<Sample> ring = channel_ring(filter, c);
        const Sample value = sample[c];
        const Sample old = std::exchange(ring[filter.write_index], value);
        filter.sum[c] = value + filter.sum[c] - old;
        if (!is_trimmed(filter.type)) continue;

        if (value < filter.min[c]) {
            filter.min[c] = value;
        } else if (old == filter.min[c]) {
            filter.min[c] = *std::ranges::min_element(ring);
        }
        if (value > filter.max[c]) {
            filter.max[c] = value;
        } else if (old == filter.max[c]) {
            filter.max[c] = *std::ranges::max_element(ring);
        }
    }
    filter.write_index = (filter.write_index + 1) % filter.depth;
}

// Also serves the moving average and the median, which just keep no extremes.
template <class Sample>
void filter_put_trimmed_mean_1(temporal_filter<Sample>& filter, std::span<const Sample> sample) {
    if (filter.count == filter.depth) {
        replace_oldest(filter, sample);
        return;
    }
    const u32 slot = (filter.write_index + filter.count) % filter.depth;
    store(filter, slot, sample);
    include(filter, slot);
}

// Rebuilds the mean from the newest sample backwards.
template <class Sample>
void walk_window(temporal_filter<Sample>& filter, filter_timing timing, u32 min_count) {
    filter.window_active = true;
    filter.count = 0;
    u32 slot = filter.write_index;
    include(filter, slot);
    for (u32 older = std::min(filter.valid_past, filter.depth - 1); older > 0; --older) {
        slot = slot_before(filter, slot);
        const u64 taken_us = filter.timestamps[slot];
        const bool in_window =
            taken_us <= timing.timestamp_us && timing.timestamp_us - taken_us <= timing.window_us;
        if (!in_window && filter.count >= min_count) break;
        include(filter, slot);
    }
}

template <class Sample>
void filter_put_timed_trimmed_mean_1(temporal_filter<Sample>& filter,
                                     std::span<const Sample> sample, filter_timing timing) {
    const u32 min_count = std::clamp<u32>(timing.min_count, 1, filter.depth);
    filter.write_index %= filter.depth;
    filter.timestamps[filter.write_index] = timing.timestamp_us;
    store(filter, filter.write_index, sample);

    if (filter.count < min_count && !filter.window_active) {
        include(filter, filter.write_index);
    } else {
        walk_window(filter, timing, min_count);
    }
    filter.valid_past = std::min(filter.valid_past + 1, filter.depth);
    ++filter.write_index;
}

template <class Sample>
void put(temporal_filter<Sample>* filter, std::span<const Sample> sample, filter_timing timing) {
    if (filter == nullptr || sample.empty()) return;
    switch (filter->type) {
        case filter_type_moving_average:
        case filter_type_trimmed_mean:
            return filter_put_trimmed_mean_1(*filter, sample);
        case filter_type_timed_trimmed_mean:
            return filter_put_timed_trimmed_mean_1(*filter, sample, timing);
        case filter_type_median:
            if constexpr (std::is_integral_v<Sample>) filter_put_trimmed_mean_1(*filter, sample);
    }
}

template <class Sample>
void seed(temporal_filter<Sample>* filter, std::span<const Sample> initial) {
    if (filter == nullptr || initial.empty()) return;
    store(*filter, 0, initial);
    filter->count = 0;
    include(*filter, 0);
    filter->valid_past = 1;
    // The seed counts as a stored sample, so the first put must not land on it.
    if (filter->type == filter_type_timed_trimmed_mean) filter->write_index = 1;
}

template <class Sample>
temporal_filter<Sample>* create(filter_type type, u32 depth, std::span<const Sample> initial,
                                u32 channels) {
    using filter = temporal_filter<Sample>;
    const u32 slots = std::max<u32>(depth, 1);
    filter* const created = block_create<filter>([&](filter& state, block_carver& block) {
        state.type = type;
        state.depth = slots;
        state.channels = channels;
        state.timestamps = block.take<u64>(type == filter_type_timed_trimmed_mean ? slots : 0);
        state.ring = block.take<Sample>(channels, slots);
        state.min = block.take<Sample>(type == filter_type_median ? slots : channels);
        state.max = block.take<Sample>(channels);
        state.sum = block.take<typename filter::sum_type>(channels);
    });
    seed(created, initial);
    return created;
}

template <class Sample>
void reset(temporal_filter<Sample>* filter, std::span<const Sample> initial) {
    if (filter == nullptr) return;
    filter->write_index = filter->count = filter->valid_past = 0;
    filter->window_active = false;
    std::ranges::fill(filter->timestamps, 0);
    std::ranges::fill(filter->sum, typename temporal_filter<Sample>::sum_type{});
    for (const std::span<Sample> values : {filter->ring, filter->min, filter->max}) {
        std::ranges::fill(values, Sample{});
    }
    seed(filter, initial);
}

i32 divide(i64 sum, u32 count) {
    return saturate_to<i32>(sum / count);
}

float divide(float sum, u32 count) {
    return sum / to_float(count);
}

template <class Sample>
void get(temporal_filter<Sample>* filter, std::span<Sample> output) {
    if (filter == nullptr || filter->count == 0) return;
    const bool drops_extremes = is_trimmed(filter->type) && filter->count > 2;
    for (u32 c = 0; c < filter->channels; ++c) {
        if (drops_extremes) {
            output[c] = divide(filter->sum[c] - filter->min[c] - filter->max[c], filter->count - 2);
        } else if (filter->type != filter_type_median) {
            output[c] = divide(filter->sum[c], filter->count);
        } else if constexpr (std::is_integral_v<Sample>) {
            output[c] =
                calculate_ith_smallest(channel_ring(*filter, c), filter->min, filter->depth / 2);
        }
    }
}

template <class Sample>
void get_diff(const temporal_filter<Sample>* filter, std::span<const Sample> reference,
              std::span<Sample> output) {
    using sum_type = typename temporal_filter<Sample>::sum_type;
    if (filter == nullptr || filter->count == 0) return;
    const u32 count = std::min(filter->count, max_diff_samples);
    for (u32 c = 0; c < filter->channels; ++c) {
        sum_type sum = 0;
        u32 slot = filter->write_index;
        for (u32 i = 0; i < count; ++i) {
            slot = slot_before(*filter, slot);
            sum += std::abs(sum_type{channel_ring(*filter, c)[slot]} - reference[c]);
        }
        output[c] = divide(sum, count);
    }
}

}  // namespace

i32 calculate_ith_smallest(std::span<const i32> values, std::span<i32> work, size_t rank) {
    std::ranges::copy(values, work.begin());
    std::ranges::nth_element(work, work.begin() + static_cast<std::ptrdiff_t>(rank));
    return work[rank];
}

filter_state* filter_create(filter_type type, u32 depth, std::span<const i32> initial,
                            u32 channels) {
    return create(type, depth, initial, channels);
}

filter_state_f* filter_create_f(filter_type type, u32 depth, std::span<const float> initial,
                                u32 channels) {
    return create(type, depth, initial, channels);
}

void filter_destroy(filter_state* filter) {
    block_destroy(filter);
}

void filter_destroy(filter_state_f* filter) {
    block_destroy(filter);
}

void filter_init(filter_state* filter, std::span<const i32> initial) {
    seed(filter, initial);
}

void filter_init_f(filter_state_f* filter, std::span<const float> initial) {
    seed(filter, initial);
}

void filter_reset(filter_state* filter, std::span<const i32> initial) {
    reset(filter, initial);
}

void filter_reset_f(filter_state_f* filter, std::span<const float> initial) {
    reset(filter, initial);
}

void filter_put_data(filter_state* filter, std::span<const i32> sample, filter_timing timing) {
    put(filter, sample, timing);
}

void filter_put_data_f(filter_state_f* filter, std::span<const float> sample,
                       filter_timing timing) {
    put(filter, sample, timing);
}

void filter_get_data(filter_state* filter, std::span<i32> output) {
    get(filter, output);
}

void filter_get_data_f(filter_state_f* filter, std::span<float> output) {
    get(filter, output);
}

void filter_get_diff(const filter_state* filter, std::span<const i32> reference,
                     std::span<i32> output) {
    get_diff(filter, reference, output);
}

void filter_get_diff_f(const filter_state_f* filter, std::span<const float> reference,
                       std::span<float> output) {
    get_diff(filter, reference, output);
}

void filter_put_value(filter_state* filter, i32 sample, filter_timing timing) {
    filter_put_data(filter, {&sample, 1}, timing);
}

void filter_put_value_f(filter_state_f* filter, float sample, filter_timing timing) {
    filter_put_data_f(filter, {&sample, 1}, timing);
}

i32 filter_value_or(filter_state* filter, i32 if_empty) {
    i32 value = if_empty;
    filter_get_data(filter, {&value, 1});
    return value;
}

float filter_value_or_f(filter_state_f* filter, float if_empty) {
    float value = if_empty;
    filter_get_data_f(filter, {&value, 1});
    return value;
}

}  // namespace zeq
