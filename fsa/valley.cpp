/*
 * Finds the dip between the dark and the bright part of a luminance histogram. The bins first go
 * through `filter_backlight_histogram`, and the smoothed bins and the peak it returns then go to
 * `find_valley`, whose thresholds are shares of that peak. Both average through `mean_of`, which
 * rounds down.
 */
#include "fsa/valley.h"

#include <algorithm>
#include <numeric>

namespace zeq {
namespace {

constexpr size_t smoothing_reach = 3;

// Both ends are included.
u32 mean_of(std::span<const u32> bins, size_t first, size_t last) {
    const std::span<const u32> window = bins.subspan(first, last - first + 1);
    return std::accumulate(window.begin(), window.end(), u32{0}) / wrap_to<u32>(window.size());
}

}  // namespace

u32 filter_backlight_histogram(std::span<u32> bins) {
    u32 peak = 0;
    for (size_t bin = 0; bin < bins.size(); ++bin) {
        const size_t last = bins.size() - 1;
        // Bins to the left are already smoothed when they enter this mean. Near an end the window
        // shrinks: bin 0 takes at most bins 0 to 3.
        bins[bin] = mean_of(bins, bin - std::min(bin, smoothing_reach),
                            std::min(bin + smoothing_reach, last));
        if (bin != 0 && bin != last) peak = std::max(peak, bins[bin]);
    }
    return peak;
}

u32 find_valley(std::span<const u32> bins, u32 peak, u32 start, u32 end) {
    // The longer a rise lasts, the less high it must be.
    const auto of_peak = [&](float share) { return trunc_to<u32>(share * to_float(peak)); };
    // For a peak of 1000 the four thresholds are 5, 45, 35 and 10.
    const u32 ripple = of_peak(0.005f);
    const u32 sharp_rise = of_peak(0.045f);
    const u32 short_rise = of_peak(0.035f);
    const u32 long_rise = of_peak(0.01f);

    u32 valley = start;
    for (u32 floor = bins[start]; valley < end; ++valley) {
        const size_t next = valley + 1;
        const auto rises_for_good = [&] {
            return std::max(bins[next], bins[next + 1]) > floor + sharp_rise ||
                   std::min(mean_of(bins, next, next + 2), mean_of(bins, next + 1, next + 3)) >
                       floor + short_rise ||
                   mean_of(bins, next, valley + valley_look_ahead) > floor + long_rise;
        };
        if (bins[next] > bins[valley] + ripple && rises_for_good()) break;
        // Rises are measured from the lowest bin so far, so a slow climb still adds up.
        floor = std::min(floor, bins[next]);
    }
    // This is `end` when no lasting rise came before it.
    return valley;
}

}  // namespace zeq
