// The lens's self-calibration: how much the image changes at each position, and for each class of
// change the lowest and the highest positions that show it.
#include "af/learning/learning.h"

namespace zeq {
namespace {

// The low list collects the lowest positions of a class, so its inner bound is its highest entry.
// The high list mirrors this: highest positions, with the lowest entry as inner bound.
enum class range_side { low, high };

// What the lists report while they are empty.
constexpr u16 empty_high_list_min = 1024;
constexpr u16 empty_low_scan_start = 8191;

struct sampled_position {
    u16 position;
    // The mean before this frame's sample, needed to tell whether the position has changed class.
    u16 old_mean;
};

// Percent; 0 without a valid window.
u8 largest_fv_change(const af_state& af) {
    i64 largest = 0;
    for (const woi_record& woi : af.wois) {
        if (!is_valid(af, woi)) continue;
        const i64 now = woi.stats.fv_1;
        const i64 before = woi.change.previous_fv_1;
        // Dividing by the larger value treats a rise and a fall alike: 80 to 100 and 100 to 80
        // both give 20. A valid window reports at least 1, which sets an unchanged image apart
        // from a frame without valid windows.
        const i64 percent = now > 0 ? std::abs(now - before) * 100 / std::max(now, before) : 0;
        largest = std::max({largest, percent, i64{1}});
    }
    return saturate_to<u8>(largest);
}

// The sum gives up the slot that the next sample will take, so it holds one sample less than the
// ring. The count is left to the caller.
void add_sample(position_calibration& record, u8 percent) {
    const u32 count = record.calibration_sample_count;
    auto& ring = record.calibration_fv_change_ring;
    ring[count % calibration_ring_depth] = percent;
    // With a depth of 8, count 9 writes slot 1 and subtracts slot 2, the one that count 10 will
    // overwrite.
    const u8 oldest = ring[(count + 1) % calibration_ring_depth];
    record.calibration_fv_change_sum =
        saturate_to<u32>(i64{record.calibration_fv_change_sum} + percent - oldest);
    // The count does not include the present sample yet, hence the + 1; the very first sample
    // divides by 1.
    const u32 samples = std::min(count, calibration_ring_depth - 1) + 1;
    record.calibration_fv_change = wrap_to<u16>(record.calibration_fv_change_sum / samples);
}

bool has_changed_class(u16 old_mean, u16 mean) {
    // An old mean of 0 stands for no earlier class, so a first sample is not a change.
    return old_mean != 0 && fv_change_class_of(old_mean) != fv_change_class_of(mean);
}

void update_fv_change_num(af_state& af, const sampled_position& sample) {
    calibration_data& data = af.learning.data;
    const i32 boundary = std::max<i32>(data.calibration_infinity_position,
                                       infinity_boundary(af.lens_positions, af.optomechanics));
    auto& totals =
        sample.position <= boundary ? data.calibration_total_low : data.calibration_total_high;
    const position_calibration& record = data.at(sample.position);
    u32& total = totals[fv_change_class_of(record.calibration_fv_change)];
    ++total;
    if (has_changed_class(sample.old_mean, record.calibration_fv_change)) {
        // The present sample was added to the new class just above, so only the earlier ones move.
        // At a count of 7, one is added and 6 are transferred. This relies on the count having
        // been raised already.
        transfer_samples(totals[fv_change_class_of(sample.old_mean)], total,
                         record.calibration_sample_count - 1);
    }
}

// ---- One list

bool is_outside(range_side side, i32 position, i32 bound) {
    return side == range_side::low ? position < bound : position > bound;
}

bool reaches_list(const range_end& end, range_side side, i32 position) {
    // The position is passed as the bound on purpose: a position equal to the inner bound then
    // counts as reaching the list.
    return !is_outside(side, end.inner_bound, position);
}

// The list must have room.
void push_to_array(range_end& end, u16 position) {
    // A position that is listed already is left where it is, so entries stay unique.
    if (std::ranges::count(end.entries(), position) == 0) end.list[end.list_count++] = position;
}

// Closes the gap by shifting the later entries down. The inner bound and its index are not
// touched, so the caller has to renew them.
bool pull_from_array(range_end& end, u16 position) {
    const std::span<u16> entries = end.entries();
    const auto found = std::ranges::find(entries, position);
    if (found == entries.end()) return false;
    std::copy(found + 1, entries.end(), found);
    --end.list_count;
    return true;
}

// Valid only right after a push, when the position sits in the last used slot.
void take_last_as_inner_bound(range_end& end, u16 position) {
    end.inner_bound = position;
    end.inner_bound_index = wrap_to<u16>(end.list_count - 1);
}

void find_inner_bound(range_end& end, range_side side) {
    const std::span<u16> entries = end.entries();
    const bool is_low = side == range_side::low;
    const auto inner =
        is_low ? std::ranges::max_element(entries) : std::ranges::min_element(entries);
    const u16 when_empty = is_low ? 0 : empty_high_list_min;
    // For an empty list the search returns the end iterator, which must not be dereferenced; the
    // index then becomes 0.
    end.inner_bound = entries.empty() ? when_empty : *inner;
    end.inner_bound_index = wrap_to<u16>(inner - entries.begin());
}

// In a full list, `position` takes the place of the inner bound unless it is listed already.
void update_array(range_end& end, range_side side, u16 position) {
    u16& replaced = end.list[end.inner_bound_index];
    if (replaced != position && std::ranges::count(end.entries(), position) != 0) return;
    // The innermost entry gives way and the bound is searched anew. A full low list of 3, 7, 5
    // that is offered 4 becomes 3, 4, 5, and its inner bound drops from 7 to 5.
    replaced = position;
    find_inner_bound(end, side);
}

void update_list_statistics(range_end& end, range_side side, const calibration_data& data) {
    u32 weighted_sum = 0;
    end.list_samples = 0;
    // The weight is capped at the ring depth, so a much visited position cannot dominate. With a
    // depth of 8, position 10 with 4 samples and position 20 with 12 give (40 + 160) / 12 = 16.
    for (const u16 position : end.entries()) {
        const u32 weight =
            std::min(data.at(position).calibration_sample_count, calibration_ring_depth);
        end.list_samples += weight;
        weighted_sum += weight * position;
    }
    end.list_mean = weighted_sum / std::max(end.list_samples, 1u);
    // The scan start is the outermost entry. The values for empty lists also stop the refill
    // scans: going up to 0, or down to 8191 from below it, visits no position.
    if (side == range_side::low) {
        end.scan_start =
            end.list_count != 0 ? std::ranges::min(end.entries()) : empty_low_scan_start;
    } else {
        end.scan_start = end.list_count != 0 ? std::ranges::max(end.entries()) : 0;
    }
}

void offer_to_list(range_end& end, range_side side, u16 position, const calibration_data& data) {
    // While there is room, a position may enter even from further inside, and the inner bound then
    // moves to it. Once the list is full, only positions outside the bound get in.
    if (!end.is_full()) {
        push_to_array(end, position);
        if (!reaches_list(end, side, position)) take_last_as_inner_bound(end, position);
    } else if (is_outside(side, position, end.inner_bound)) {
        update_array(end, side, position);
    }
    // Also needed for a position that was listed before, because its new sample changes its
    // weight.
    if (reaches_list(end, side, position)) update_list_statistics(end, side, data);
}

// ---- A position that changes class

// The first position of the class from `first` to `last`, going by `step`.
std::optional<u16> find_position_of_class(const calibration_data& data, fv_change_class wanted,
                                          i32 first, i32 last, i32 step) {
    // Multiplying by the step lets one test serve both directions, with `last` included: from 50
    // to 40 by -1 the product runs from 10 down to 0.
    for (i32 position = first; (last - position) * step >= 0; position += step) {
        const u16 mean = data.at(position).calibration_fv_change;
        if (mean != 0 && mean <= fv_change[clear_fv_change] && fv_change_class_of(mean) == wanted)
            return wrap_to<u16>(position);
    }
    return std::nullopt;
}

void refill_list(range_end& end, range_side side, std::optional<u16> position) {
    if (position) {
        // The position found lies further inside than the old bound, so it is new to the list and
        // becomes the inner bound without a search.
        push_to_array(end, *position);
        take_last_as_inner_bound(end, *position);
    } else {
        find_inner_bound(end, side);
    }
}

// Takes the position off the lists of its old class, and fills the gap from further inside.
void update_modified_calibration_parameters(af_state& af, const sampled_position& sample) {
    if (sample.old_mean > fv_change[clear_fv_change]) return;
    const calibration_data& data = af.learning.data;
    const fv_change_class left = fv_change_class_of(sample.old_mean);
    range_end& high = af.learning.parameters.high[left];
    range_end& low = af.learning.parameters.low[left];
    const u16 position = sample.position;

    // A position further inside than the bound cannot be listed, which spares the search. One
    // position can be on both lists.
    const bool was_high = position >= high.inner_bound && pull_from_array(high, position);
    const bool was_low = position <= low.inner_bound && pull_from_array(low, position);
    if (was_high && high.inner_bound != 0) {
        refill_list(high, range_side::high,
                    find_position_of_class(data, left, high.inner_bound - 1, low.scan_start, -1));
    }
    if (was_low && low.inner_bound < af.optomechanics.lens_range_upper_limit) {
        // The upward scan stops at the high list's outermost entry or mean, whichever is lower,
        // and last_position keeps the lookup inside the table.
        const i32 last = std::min(
            {i32{high.scan_start}, saturate_to<i32>(high.list_mean), data.last_position()});
        refill_list(low, range_side::low,
                    find_position_of_class(data, left, low.inner_bound + 1, last, 1));
    }
    if (position >= high.inner_bound) update_list_statistics(high, range_side::high, data);
    if (position <= low.inner_bound) update_list_statistics(low, range_side::low, data);
}

void calculate_calibration_parameters(af_state& af, const sampled_position& sample) {
    const calibration_data& data = af.learning.data;
    const u16 mean = data.at(sample.position).calibration_fv_change;
    if (mean > fv_change[clear_fv_change]) return;
    // The lists of the old class are dealt with before the position is offered to those of the new
    // one.
    if (has_changed_class(sample.old_mean, mean))
        update_modified_calibration_parameters(af, sample);

    calibration_parameters& parameters = af.learning.parameters;
    const fv_change_class change = fv_change_class_of(mean);
    offer_to_list(parameters.high[change], range_side::high, sample.position, data);
    offer_to_list(parameters.low[change], range_side::low, sample.position, data);
}

}  // namespace

void add_calibration_data(af_state& af, i32 position) {
    const calibration_data& data = af.learning.data;
    std::array<sampled_position, 2> both_ends{};
    size_t covered = 0;
    // The change happened between these two positions, so both are credited with the same
    // percentage. Their means are saved here, before any stage alters them.
    for (const i32 end : {position, af.lens.previous_lens_position}) {
        if (data.covers(end))
            both_ends[covered++] = {wrap_to<u16>(end), data.at(end).calibration_fv_change};
    }

    // Stage by stage, which matters when the lens stood still and both ends are one position.
    const auto samples = std::span(both_ends).first(covered);
    const u8 percent = largest_fv_change(af);
    for (const auto& sample : samples) add_sample(data.at(sample.position), percent);
    for (const auto& sample : samples) ++data.at(sample.position).calibration_sample_count;
    for (const auto& sample : samples) update_fv_change_num(af, sample);
    for (const auto& sample : samples) calculate_calibration_parameters(af, sample);
}

}  // namespace zeq
