/*
 * Keeps the fractions of each list sorted and free of duplicates, so that a fraction's position is
 * also its slot in the bins of an analysis. A later insertion shifts the slots behind it, so bins
 * are only readable with the list they were resolved from. Lookup is by exact float equality, so
 * readers must pass the same value that was registered.
 */
#include "fsa/percentiles.h"

#include <algorithm>

#include "fsa/state.h"

namespace zeq {

oq_status fsa_register_precentile(fsa_state* fsa, percentile_list list, float fraction) {
    if (fsa == nullptr) return oq_status_bad_argument;
    auto& [count, values] = fsa->percentile_lists[static_cast<size_t>(list)];
    const auto end = values.begin() + count;
    const auto place =
        std::find_if(values.begin(), end, [&](float value) { return value >= fraction; });
    if (place != end && *place == fraction) return oq_status_ok;
    if (count == max_percentiles) return oq_status_bad_argument;

    // Adding 0.3 to 0.1, 0.5, 0.9 moves 0.9 and then 0.5 up by one; going backwards keeps the
    // overlapping values intact.
    std::copy_backward(place, end, end + 1);
    *place = fraction;
    ++count;
    return oq_status_ok;
}

std::span<const float> fsa_percentile_fractions(const fsa_state* fsa, percentile_list list) {
    if (fsa == nullptr) return {};
    const auto& [count, values] = fsa->percentile_lists[static_cast<size_t>(list)];
    return std::span(values).first(count);
}

u32 fsa_get_percentile(const fsa_frame* frame, percentile_list list, float fraction,
                       const percentile_bins& bins) {
    const std::span<const float> fractions = fsa_percentile_fractions(fsa_state_of(frame), list);
    for (size_t slot = 0; slot < fractions.size(); ++slot) {
        if (fractions[slot] == fraction) return bins[slot];
    }
    return 1;
}

}  // namespace zeq
