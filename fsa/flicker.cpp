/*
 * Tells 50 Hz from 60 Hz mains flicker by the bands it leaves across the rows of successive
 * luminance grids. The row sums of a frame go into a ring; their change since the last frame, or
 * failing that the sums of one frame alone, give a signal whose half-periods are measured in rows.
 * Recent measurements are pooled, and the half-period they agree on becomes a frequency, which
 * upholds the mode in force or passes through a filter first. The state carries over between
 * frames, so the order of these steps matters.
 */
#include "fsa/flicker.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "fsa/cache.h"
#include "fsa/flicker_state.h"
#include "fsa/light.h"

namespace zeq {
namespace {

constexpr u64 first_measured_frame = 4;
constexpr i32 max_frequency_error_hz = 2;
constexpr i32 max_steady_deviation_hz = 9;

// Below about this many rows per period the bands are so narrow that the detectors smooth less and
// accept less distinct ones: each limit relaxes in proportion to the rows, as far as a bound.
constexpr float coarse_period_rows = 6;

// The half-periods must span this share of the usable rows.
struct coverage_rule {
    float normal;
    float per_row;  // `normal` over `coarse_period_rows`, given so that its rounding is fixed
    float least;

    // With a normal share of 0.35 and a least of 0.28, 5 rows give about 0.29, and below 4.8 rows
    // the bound holds.
    [[nodiscard]] float when_coarse(float period_rows) const {
        return std::max(least, per_row * period_rows);
    }
};

std::span<i32> row_sums_of(const fsa_flicker_state& flicker, u64 frame_number, size_t rows) {
    const auto slot = wrap_to<size_t>(frame_number % fsa_flicker_state::row_sum_slots);
    return flicker.row_sums.subspan(slot * rows, rows);
}

void calculate_luminance_row_sum(grid_view<const u8> luminance, std::span<i32> sums) {
    for (i32 y = 0; y < luminance.height; ++y) {
        const std::span<const u8> row = luminance.row(y);
        sums[wrap_to<size_t>(y)] = std::accumulate(row.begin(), row.end(), 0);
    }
}

// The mean of every whole window, at the start of `room`.
std::span<i32> filter_1d_signal(std::span<const i32> signal, i32 window, std::span<i32> room) {
    const auto length = wrap_to<size_t>(window);
    // Only whole windows count: 48 rows and a window of 5 give 44 means.
    if (signal.size() < length) return {};
    const std::span<i32> means = room.first(signal.size() - length + 1);
    for (size_t i = 0; i < means.size(); ++i) {
        const std::span<const i32> samples = signal.subspan(i, length);
        means[i] = wrap_to<i32>(std::accumulate(samples.begin(), samples.end(), i64{0}) / window);
    }
    return means;
}

// The half-periods count only when together they span more than `min_rows`.
flicker_measurement measure(std::span<const i32> signal, const sinusoid_search& search,
                            float min_rows) {
    // What was found is returned even when it spans too little. The half-period is then 0, which
    // lets `measure_frame` try the other method and counts as a large error in `compare_frames`
    // once earlier frames are pooled. Averaging both directions evens out a lopsided wave: 13 rows
    // up and 11 down give 12.
    const half_periods found = estimate_sinusoid(signal, search);
    const auto& [rising, falling] = found;
    if (rising.count > 0 && falling.count > 0 && rising.sum + falling.sum > min_rows)
        return {found, (rising.mean() + falling.mean()) * 0.5f};
    if (falling.count > 0 && falling.sum > min_rows) return {found, falling.mean()};
    if (rising.count > 0 && rising.sum > min_rows) return {found, rising.mean()};
    return {found, 0};
}

float two_frame_coverage(float period_rows, i32 usable_rows) {
    constexpr coverage_rule rule{0.32f, 0.053333335f, 0.304f};
    if (period_rows < coarse_period_rows) return rule.when_coarse(period_rows);
    const i32 half = usable_rows / 2;
    if (period_rows <= to_float(half)) return rule.normal;
    // Fewer than two periods fit the frame, so its edges cut off more of them.
    constexpr float least_when_long = 0.256f;
    // With 42 usable rows `half` is 21, so a period of 24 rows needs 0.32 / 24 * 21 = 0.28 of
    // them.
    return std::max(least_when_long, rule.normal / period_rows * to_float(half));
}

float one_frame_coverage(float period_rows) {
    constexpr coverage_rule rule{0.35f, 0.058333334f, 0.28f};
    return period_rows > coarse_period_rows ? rule.normal : rule.when_coarse(period_rows);
}

// Bands that drift show in the change of each row since the last frame, and the scene does not.
flicker_measurement two_frames_based_flicker_detection(const fsa_flicker_state& flicker, i32 height,
                                                       float period_rows) {
    const auto rows = wrap_to<size_t>(height);
    const std::span<i32> changes_q10 = flicker.unsmoothed.first(rows);
    // Dividing by the present sum makes the change relative: 900 followed by 1000 gives 1024 * 100
    // / 1000 = 102. A row that falls to nearly 0 can give a quotient beyond 32 bits, hence the
    // saturation.
    std::ranges::transform(row_sums_of(flicker, flicker.frame_counter, rows),
                           row_sums_of(flicker, flicker.frame_counter - 1, rows),
                           changes_q10.begin(), [](i64 now, i64 before) {
                               return now != 0 ? saturate_to<i32>(1024 * (now - before) / now) : 0;
                           });

    constexpr i32 max_window = 4;
    // Periods of 6 to just under 9 rows are averaged over 3 rows and longer ones over 4; shorter
    // ones are left alone, as averaging would flatten such narrow bands.
    const i32 window = period_rows < coarse_period_rows
                           ? 1
                           : std::min(trunc_to<i32>(period_rows / 3), max_window - 1) + 1;
    const bool is_fine = period_rows > coarse_period_rows;
    // The relaxed limits meet the normal ones at 6 rows, where 0.8333334 * 6 truncates to 5 and
    // 0.9 / 6 is 0.15. At 5 rows they are 4 and 0.18.
    const sinusoid_search search{
        .amplitude = is_fine ? 5 : std::max(3, trunc_to<i32>(0.8333334f * period_rows)),
        .expected_samples = period_rows,
        .spread_divisor = 4,
        .tolerance = is_fine ? 0.15f : std::min(0.21f, 0.9f / period_rows),
        .hysteresis = false,
    };
    const i32 usable_rows = height - window - 1;
    return measure(filter_1d_signal(changes_q10, window, flicker.signal), search,
                   to_float(usable_rows) * two_frame_coverage(period_rows, usable_rows));
}

// Bands that stand still show only in each row's deviation from its neighbours.
flicker_measurement one_frame_based_flicker_detection(const fsa_flicker_state& flicker, i32 height,
                                                      float period_rows) {
    const std::span<const i32> sums =
        row_sums_of(flicker, flicker.frame_counter, wrap_to<size_t>(height));
    const i32 window = period_rows < coarse_period_rows ? 3 : 5;
    const i32 usable_rows = height - window - 1;
    const std::span<i32> signal = filter_1d_signal(sums, window, flicker.signal);
    for (size_t i = 0; i < signal.size(); ++i) {
        // The window is odd, so this is the row at its centre. The last two means lie past the
        // usable rows and become 0. In a very short grid `usable_rows` is negative, which
        // `std::cmp_less` compares correctly with the unsigned index.
        const i32 middle = sums[i + wrap_to<size_t>(window / 2)];
        signal[i] = std::cmp_less(i, usable_rows) ? middle - signal[i] : 0;
    }

    const sinusoid_search search{.amplitude = 20,
                                 .expected_samples = period_rows,
                                 .spread_divisor = 5,
                                 .tolerance = 0.12f,
                                 .hysteresis = true};
    return measure(signal, search, to_float(usable_rows) * one_frame_coverage(period_rows));
}

// The half-periods of one direction, over the frames that have been compared so far.
struct pooled_halves {
    half_period_sum pool;
    float spread = 0;  // of the last frame that could be compared with the pool

    void add(const half_period_sum& frame) {
        // Taken before the frame joins the pool, so that it is held against the earlier frames and
        // not against itself.
        if (frame.count > 0 && pool.count > 0) spread = std::abs(pool.mean() - frame.mean());
        if (frame.sum > 0) pool = {pool.sum + frame.sum, pool.count + frame.count};
    }
    // True for an empty pool, so a direction not yet seen has no veto. If two halves with a mean
    // of 12 meet a single one of 13, the spread is 1 and the limit 0.09 * 37 / 3 = 1.11.
    [[nodiscard]] bool is_even() const {
        constexpr float max_spread = 0.09f;
        return spread <= max_spread * pool.sum / to_float(std::max<u32>(pool.count, 1));
    }
};

struct agreement {
    u32 frames = 0;  // 0 as soon as one disagrees
    float half_period = 0;
    bool has_several_periods = false;
};

// Goes through the ring in slot order, not by time. After a disagreement `half_period` keeps its
// last value, and only `frames` tells that it does not hold.
agreement compare_frames(std::span<const flicker_measurement> measurements) {
    agreement result;
    pooled_halves rising;
    pooled_halves falling;
    for (const auto& [found, half_period] : measurements) {
        // A frame without half-periods neither counts nor breaks the agreement.
        if (found.rising.sum <= 0 && found.falling.sum <= 0) continue;
        const float error = result.half_period > 0 ? std::abs(half_period - result.half_period) : 0;
        rising.add(found.rising);
        falling.add(found.falling);

        float tolerance = 0.1f;
        if (rising.pool.count > 0 && falling.pool.count > 0) {
            result.half_period = (rising.pool.mean() + falling.pool.mean()) * 0.5f;
            result.has_several_periods = std::max(rising.pool.count, falling.pool.count) >= 2;
            // A frame that saw one direction only is off by the asymmetry of the wave.
            if (found.rising.count == 0 || found.falling.count == 0) tolerance = 0.25f;
        } else {
            result.half_period = (rising.pool.count > 0 ? rising : falling).pool.mean();
        }

        if (!(error < tolerance * result.half_period && rising.is_even() && falling.is_even())) {
            result.frames = 0;
            break;
        }
        ++result.frames;
    }
    return result;
}

// The light pulses twice in each period of the mains.
i32 mains_frequency_hz(float half_period_rows, i32 readout_time_us, i32 height) {
    if (half_period_rows == 0) return 0;
    // With 48 rows read in 20000 microseconds, a half-period of 12 rows gives 20000 microseconds,
    // so 50 Hz; one of 10 rows gives 60 Hz.
    const float period_us =
        2 * to_float(readout_time_us) * (2 * half_period_rows) / to_float(height);
    return round_to<i32>(1e6f / period_us);
}

oq_zeq_flicker_mode estimate_flicker_reduction_mode(i32 frequency_hz, i32 deviation_hz) {
    if (deviation_hz > max_steady_deviation_hz) return oq_zeq_flicker_mode_auto;
    // Takes 48 to 52 Hz here and 58 to 62 Hz below; a frequency of 0, for none found, falls
    // through to auto.
    if (std::abs(frequency_hz - 50) <= max_frequency_error_hz) return oq_zeq_flicker_mode_50hz;
    if (std::abs(frequency_hz - 60) <= max_frequency_error_hz) return oq_zeq_flicker_mode_60hz;
    return oq_zeq_flicker_mode_auto;
}

oq_zeq_flicker_mode smoothed_verdict(filter_state* filter, i32 frequency_hz) {
    filter_put_value(filter, frequency_hz);
    // The answer stays auto until the filter is full, and also when its readings scatter too
    // widely around the value it gives.
    if (filter->count < filter->depth) return oq_zeq_flicker_mode_auto;
    const i32 median_hz = filter_value_or(filter, 0);
    i32 deviation_hz = 0;
    filter_get_diff(filter, {&median_hz, 1}, {&deviation_hz, 1});
    return estimate_flicker_reduction_mode(median_hz, deviation_hz);
}

void measure_frame(fsa_flicker_state& flicker, i32 height, i32 readout_time_us) {
    // The rows that are read in 7812.5 microseconds, a little under a period of either flicker.
    const float period_rows = 1.25f * (1e6f / (160 * to_float(readout_time_us)) * to_float(height));
    flicker_measurement& slot =
        flicker.measurements[wrap_to<size_t>(flicker.frame_counter % flicker.measurements.size())];
    slot = two_frames_based_flicker_detection(flicker, height, period_rows);
    // `flicker_type` still holds the previous frame's verdict here, so bands that stand still are
    // looked for only after a verdict of auto.
    if (slot.half_period == 0 && flicker.flicker_type == oq_zeq_flicker_mode_auto)
        slot = one_frame_based_flicker_detection(flicker, height, period_rows);
}

oq_zeq_flicker_mode detect(fsa_flicker_state& flicker, grid_view<const u8> luminance,
                           i32 readout_time_us, oq_zeq_flicker_mode current_type) {
    const auto rows = wrap_to<size_t>(luminance.height);
    // The readout time is a divisor later on, and the row buffers hold no more than the height
    // they were carved for. The counter has not moved yet, so a rejected frame leaves the ring as
    // it was.
    if (readout_time_us <= 0 || rows > flicker.signal.size()) return oq_zeq_flicker_mode_auto;
    ++flicker.frame_counter;
    calculate_luminance_row_sum(luminance, row_sums_of(flicker, flicker.frame_counter, rows));
    if (flicker.frame_counter < first_measured_frame) return oq_zeq_flicker_mode_auto;

    measure_frame(flicker, luminance.height, readout_time_us);
    const agreement agreed = compare_frames(flicker.measurements);
    const i32 frequency_hz =
        mains_frequency_hz(agreed.half_period, readout_time_us, luminance.height);
    const oq_zeq_flicker_mode type = estimate_flicker_reduction_mode(frequency_hz, 0);
    const bool is_type_in_force = type == current_type && type != oq_zeq_flicker_mode_auto;

    // A change of mode needs more agreement than keeping the one in force. Once confirmed, a
    // single usable frame is enough to stay so; only a disagreement or a ring without half-periods
    // ends it.
    const u32 frames_to_confirm = is_type_in_force ? 2 : 3;
    if (agreed.frames == 0) flicker.confirmed = false;
    if (agreed.frames >= frames_to_confirm && agreed.has_several_periods) flicker.confirmed = true;

    if (flicker.confirmed && is_type_in_force) return type;
    // Without confirmation a 0 goes into the filter, which pulls the verdict back towards auto
    // instead of leaving it on old readings.
    return smoothed_verdict(flicker.frequency_filter, flicker.confirmed ? frequency_hz : 0);
}

}  // namespace

// The spans point into the block and own nothing. `detect` checks the height of a grid against the
// size carved here.
fsa_flicker_state* take_flicker_state(block_carver& block, u16 max_grid_height) {
    const auto carve = [&](fsa_flicker_state& flicker) {
        flicker.row_sums = block.take<i32>(fsa_flicker_state::row_sum_slots, max_grid_height);
        flicker.unsmoothed = block.take<i32>(max_grid_height);
        flicker.signal = block.take<i32>(max_grid_height);
    };
    return block.take_each<fsa_flicker_state>(1, carve).data();
}

oq_zeq_flicker_mode fsa_estimate_flicker_type(const fsa_frame* frame, i32 readout_time_us,
                                              oq_zeq_flicker_mode current_type) {
    const grid_view<const u8> luminance = fsa_get_luminance_grid(frame);
    if (luminance.empty()) return oq_zeq_flicker_mode_off;

    // Detection advances the state, so it must not run twice for a frame: the second run would
    // compare the frame with itself and see no change.
    return cached_value(*frame, frame_mutex::flicker, frame->cache->results.flicker_type, [&] {
        fsa_flicker_state& flicker = *frame->cache->state->flicker;
        flicker.flicker_type = detect(flicker, luminance, readout_time_us, current_type);
        return flicker.flicker_type;
    });
}

}  // namespace zeq
