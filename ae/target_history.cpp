/*
 * Copies a ring of target traces into the maker note, value by value: the same field is gathered
 * from all slots into an array and stored under its own id. The arrays keep the order of the
 * slots, not of time, so a reader needs the index entry to tell which element is the newest. The
 * index moves on last, so a run has to fill its trace before this is called.
 */
#include "ae/target_history.h"

#include <algorithm>

#include "util/maker_note.h"

namespace zeq {

void publish_target_history(ae_target_history& history, oq_mkn_handle mkn) {
    // `Value` follows from the member pointer, so u32, i32 and float fields are each noted as
    // arrays of their own type.
    const auto add = [&]<class Value>(note id, Value ae_target_trace::*field) {
        std::array<Value, ae_target_history::depth> values{};
        std::ranges::transform(history.traces, values.begin(), std::identity{}, field);
        add_note(mkn, id, values);
    };
    using trace = ae_target_trace;
    add(note::ae_target_mid, &trace::target_mid);
    add(note::ae_highlight_y, &trace::highlight_y);
    add(note::ae_highlight_rgb, &trace::highlight_rgb);
    add(note::ae_range_low, &trace::range_low);
    add(note::ae_median_floor, &trace::median_floor);
    add(note::ae_median_cap, &trace::median_cap);
    add(note::ae_range_high, &trace::range_high);
    add(note::ae_floor_for_lux, &trace::floor_for_lux);
    add(note::ae_ceiling_for_lux, &trace::ceiling_for_lux);
    add(note::ae_floor_for_priority, &trace::floor_for_priority);
    add(note::ae_target_before_range, &trace::before_range);
    add(note::ae_target_after_range, &trace::after_range);
    add(note::ae_target_before_median_cap, &trace::before_median_cap);
    add(note::ae_target_after_median_cap, &trace::after_median_cap);
    add(note::ae_target_after_region, &trace::after_region);
    add(note::ae_target_after_faces, &trace::after_faces);
    add(note::ae_target_after_backlight, &trace::after_backlight);
    add(note::ae_target_smoothed, &trace::smoothed);
    add(note::ae_total_history, &trace::total_history);
    add(note::ae_average, &trace::average);
    add(note::ae_median, &trace::median);
    add(note::ae_lux, &trace::lux);

    u32& index = history.target_history_index;
    // Must be noted before it advances, as it names the slot just filled. Slot 4 is followed by
    // slot 0.
    add_note(mkn, note::ae_history_index, wrap_to<i32>(index));
    index = (index + 1) % ae_target_history::depth;
}

}  // namespace zeq
