/*
 * Finds the troughs and peaks of a signal in one pass and adds up the distances between them as
 * rising and falling half-periods. estimate_sinusoid feeds a tracker one sample at a time, and
 * is_rising decides whether the sample goes to rise_to or fall_to. A turn completes the extremum
 * before it, which is then judged together with the two extrema before that, so three cycles are
 * kept. Accepted half-periods go into `found`, and later ones are measured against it, so the
 * samples must come in order.
 */
#include "fsa/sinusoid.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace zeq {
namespace {

constexpr i64 no_trough_yet = 0x01010101;  // above any row sum
constexpr float max_asymmetry = 0.667f;    // of rise against fall, over their sum

struct extremum {
    i64 value = 0;
    size_t index = 0;
};

// A trough and the peak after it. A peak is never below 0.
struct cycle {
    extremum trough{no_trough_yet};
    extremum peak;
};

enum class slope { unknown, rising, falling };

// One half may be about five times the other: 10 and 40 pass, as 30 < 33.35, but 10 and 60 fail,
// as 50 > 46.69.
bool is_symmetric(float rise, float fall) {
    return std::abs(rise - fall) < max_asymmetry * (rise + fall);
}

// Walks the signal once. Each turn completes an extremum, and the two half-periods before that
// count when its swings are large and even enough.
struct tracker {
    std::span<const i32> signal;
    sinusoid_search search;

    // The first sample stands in as a trough, so that a signal that rises at once has something to
    // rise from.
    cycle current{.trough = {signal.front()}, .peak = {}};
    cycle previous{};
    cycle before_previous{};
    size_t completed_cycles = 0;
    slope direction = slope::unknown;
    bool began_with_trough = false;
    std::optional<size_t> last_accepted{};  // the index of an extremum
    half_periods found{};

    // The sample after the extremum exists, because an extremum is measured only once a later
    // sample has turned the signal.
    [[nodiscard]] float position(const extremum& point) const {
        if (point.index == 0) return 0;
        return calculate_peak_position(point.index, wrap_to<i32>(point.value),
                                       signal[point.index + 1], signal[point.index - 1]);
    }

    [[nodiscard]] float distance(const extremum& from, const extremum& to) const {
        return position(to) - position(from);
    }

    [[nodiscard]] bool swings(const extremum& trough, const extremum& peak, i32 amplitudes) const {
        return trough.value < 0 && peak.value > 0 &&
               peak.value - trough.value > i64{amplitudes} * search.amplitude;
    }

    // How far the two like extrema on either side of `middle` may differ.
    [[nodiscard]] i64 allowed_spread(const extremum& first, const extremum& middle,
                                     const extremum& last) const {
        // The middle extremum belongs to both swings and counts twice. For -100, 110 and -80 the
        // sum is 400, so a divisor of 4 lets the outer two differ by 100.
        const i64 swing = std::abs(first.value) + std::abs(last.value) + 2 * std::abs(middle.value);
        return trunc_to<i64>(to_float(swing) * (1 / to_float(search.spread_divisor)));
    }

    [[nodiscard]] bool is_period_long() const {
        const size_t half = signal.size() / 2;
        return search.expected_samples > to_float(half);
    }

    [[nodiscard]] bool fits_whole_period(float period) const {
        // Without a count, mean() would divide by zero.
        if (found.rising.count == 0 || found.falling.count == 0) return false;
        const float difference = std::abs(period - found.falling.mean() - found.rising.mean());
        const float total = std::abs(period + found.falling.mean() + found.rising.mean());
        // With means of 20 and 20, a period of 42 and a tolerance of 0.1, the difference 2 is
        // below 0.05 * 82 = 4.1, so it fits.
        return difference < 0.5f * search.tolerance * total;
    }

    void add(half_period_sum& halves, float half_period, bool period_fits) const {
        if (halves.count != 0) {
            // The tolerance applies to the mean with the new value included. Sum 40 of 2 and a new
            // 26 give 66 / 3 = 22, so at 0.1 the old mean of 20 may be off by 2.2; 26 is off by 6
            // and needs `period_fits`.
            const float allowed =
                search.tolerance / to_float(halves.count + 1) * (half_period + halves.sum);
            const bool fits = std::abs(halves.mean() - half_period) < allowed || period_fits;
            if (!fits || halves.sum <= 0) {
                halves.sum = 0;
                return;
            }
        }
        halves.sum += half_period;
        ++halves.count;
    }

    // Takes the period that ends at `end`. Its first half, up to `middle`, was counted already if
    // that extremum was accepted too.
    void accept(half_period_sum& first_halves, float first_half, const extremum& middle,
                half_period_sum& second_halves, float second_half, const extremum& end) {
        // Taken before either add, so that both halves are judged against the same earlier means.
        const bool period_fits = fits_whole_period(first_half + second_half);
        // After a trough at 20 was accepted, the next peak's period has that trough as its middle,
        // and the fall to it is already in the sum.
        const bool first_half_is_new = last_accepted.has_value() && *last_accepted != middle.index;
        if (first_halves.count == 0 || first_half_is_new)
            add(first_halves, first_half, period_fits);
        add(second_halves, second_half, period_fits);
        last_accepted = end.index;
    }

    void complete_trough() {
        const extremum& start = previous.trough;
        const extremum& peak = previous.peak;
        const extremum& end = current.trough;
        if (!swings(end, peak, 2)) return;

        const float rise = distance(start, peak);
        const float fall = distance(peak, end);
        // The first sample is no true trough: the signal may have been lower before it.
        const bool starts_at_edge = start.value == signal.front();
        if (swings(start, peak, 2) && !starts_at_edge && is_symmetric(rise, fall) &&
            std::abs(end.value - start.value) <= allowed_spread(start, peak, end)) {
            accept(found.rising, rise, peak, found.falling, fall, end);
        } else if (completed_cycles == 1 && starts_at_edge && is_period_long()) {
            // The rise from the edge is cut short, but the fall from the first peak is whole, so
            // it alone is counted.
            found.falling = {fall, found.falling.count + 1};
            last_accepted = end.index;
        }
    }

    void complete_peak() {
        const extremum& start = before_previous.peak;
        const extremum& trough = previous.trough;
        const extremum& end = previous.peak;
        // This needs two completed cycles; with one, `before_previous` is still empty and has no
        // peak.
        if (!swings(trough, start, 2) || !swings(trough, end, 2) ||
            std::abs(start.value - end.value) >= allowed_spread(start, trough, end)) {
            return;
        }
        const float fall = distance(start, trough);
        const float rise = distance(trough, end);
        if (is_symmetric(rise, fall)) accept(found.falling, fall, trough, found.rising, rise, end);
    }

    // With nothing to compare it to, the first rise must be twice as large.
    void complete_first_peak() {
        if (!began_with_trough || !is_period_long() || !swings(previous.trough, previous.peak, 4))
            return;
        found.rising.sum += distance(previous.trough, previous.peak);
        ++found.rising.count;
        last_accepted = previous.peak.index;
    }

    [[nodiscard]] bool is_rising(size_t index) const {
        const i32 value = signal[index];
        const i32 before = signal[index - 1];
        // A level sample continues a rise but never starts one.
        const bool rises = value > before || (value == before && direction == slope::rising);
        if (!search.hysteresis) return rises;

        const i32 band = search.amplitude;
        const extremum& last_peak = completed_cycles > 0 ? previous.peak : current.peak;
        // After a peak that reached the band, a rise counts here only once the sample reaches the
        // band too.
        if (rises && (last_peak.value < band || value >= band)) return true;
        // Once the trough is below the band, samples within it count as rising even when they dip.
        // With a band of 10, a trough of -50 and then -5, -8, 12, the -8 does not end the rise.
        return current.trough.value < -band && current.peak.value < band && value >= -band;
    }

    // A flat extremum lies on its second sample.
    void extend(extremum& point, size_t index, bool is_beyond) const {
        const i32 value = signal[index];
        // In 3, 7, 7, 7, 2 the peak moves from index 1 to 2 and stays there. In 3, 7, 7, 2 it also
        // lies on index 2, and calculate_peak_position then gives 1.5, the middle of the two.
        const bool starts_flat = value == point.value && value == signal[index - 1] &&
                                 (index == 1 || value != signal[index - 2]);
        if (is_beyond || starts_flat) point = {value, index};
    }

    void rise_to(size_t index) {
        extend(current.peak, index, signal[index] > current.peak.value);
        if (std::exchange(direction, slope::rising) != slope::falling) return;
        if (completed_cycles == 0) {
            began_with_trough = true;
        } else {
            complete_trough();
        }
    }

    void fall_to(size_t index) {
        if (std::exchange(direction, slope::falling) == slope::rising) {
            // The shift comes before extend below, so that this sample starts the trough of a
            // fresh cycle instead of altering the finished one.
            before_previous = std::exchange(previous, std::exchange(current, {}));
            if (++completed_cycles == 1) {
                complete_first_peak();
            } else {
                complete_peak();
            }
        }
        extend(current.trough, index, signal[index] < current.trough.value);
    }
};

}  // namespace

// Shifts the index by at most half a sample towards the closer neighbour in value. Index 10 with
// value 100, next 90 and previous 60 gives 10 + 30 / 80 = 10.375. The differences are i64 because
// those of two i32 values can overflow.
float calculate_peak_position(size_t index, i32 value, i32 next, i32 previous) {
    const i64 to_next = std::abs(i64{value} - next);
    const i64 to_previous = std::abs(i64{value} - previous);
    const i64 steeper = std::max(to_next, to_previous);
    if (steeper == 0) return to_float(index);
    return to_float(index) - to_float(to_next - to_previous) / to_float(2 * steeper);
}

half_periods estimate_sinusoid(std::span<const i32> signal, const sinusoid_search& search) {
    // The tracker reads the first sample as it is built, so an empty signal must leave here.
    if (signal.empty()) return {};
    tracker walk{signal, search};
    for (size_t index = 1; index < signal.size(); ++index) {
        if (walk.is_rising(index)) {
            walk.rise_to(index);
        } else {
            walk.fall_to(index);
        }
    }
    return walk.found;
}

}  // namespace zeq
