/*
 * Stores one frame's focus values, lens positions, window masks and search status in rings, then
 * writes the rings to the maker note together with the frame's outcome. The frame counter picks
 * the slot, so a new frame overwrites the oldest entry once the rings are full. It reads results
 * that the rest of the focus code has left in the shared state, so it has to run after the frame's
 * decisions are made.
 */
#include "af/history.h"

#include "util/maker_note.h"

namespace zeq {
namespace {

void fill_history_slot(af_state& af, i32 position) {
    focus_frame_history& history = af.frame_history;
    const u32 frame = af.frame_counter;
    // The windows of one frame lie side by side: with 5 windows, slot 3 starts at cell 15. The
    // columns must hold ring depth times window count.
    size_t cell = focus_frame_history::column::slot(frame, 0) * af.wois.size();
    for (const woi_record& woi : af.wois) {
        history.fv_1[cell] = woi.stats.fv_1;
        history.fv_2[cell] = woi.stats.fv_2;
        ++cell;
    }
    history.lens_position.at(frame) = position;
    history.next_lens_position.at(frame) = af.results.next_lens_position;
    // Only the first word of each mask is traced; windows beyond it do not show up here.
    history.valid_wois.at(frame) = wrap_to<i32>(af.selection.valid_woi_mask.first_word());
    history.saturated_wois.at(frame) = wrap_to<i32>(af.selection.saturated_woi_mask.first_word());
    history.listed_peaks.at(frame) = wrap_to<i32>(af.peaks.listed_peak_mask.first_word());
    history.valid_unsaturated_woi_count.at(frame) = af.selection.valid_unsaturated_woi_count;
    history.status.at(frame) = static_cast<i32>(af.results.status);
    history.lux.at(frame) = wrap_to<i32>(light_level(af));
    history.search_pending_reasons.at(frame) = wrap_to<i32>(af.monitoring.search_pending_reasons);
    history.frame_counter.at(frame) = wrap_to<i32>(frame);
}

// The rings go out in slot order; a reader sorts them by the frame counter's.
void add_history_notes(oq_mkn_handle mkn, const focus_frame_history& history) {
    add_note(mkn, note::af_history_fv_1, history.fv_1);
    add_note(mkn, note::af_history_fv_2, history.fv_2);
    add_note(mkn, note::af_history_lens_position, history.lens_position.slots);
    add_note(mkn, note::af_history_next_lens_position, history.next_lens_position.slots);
    add_note(mkn, note::af_history_valid_windows, history.valid_wois.slots);
    add_note(mkn, note::af_history_status, history.status.slots);
    add_note(mkn, note::af_history_listed_peaks, history.listed_peaks.slots);
    add_note(mkn, note::af_history_saturated_windows, history.saturated_wois.slots);
    add_note(mkn, note::af_history_valid_unsaturated_count,
             history.valid_unsaturated_woi_count.slots);
    add_note(mkn, note::af_history_pending_reasons, history.search_pending_reasons.slots);
    add_note(mkn, note::af_history_frame_counter, history.frame_counter.slots);
    add_note(mkn, note::af_history_lux, history.lux.slots);
}

void add_peak_note(af_state& af, note id, i32 woi_peaks::*position) {
    // The scratch array woi_values is shared and refilled by each call. It goes to the note whole,
    // so its length, not the number of windows, sets the size.
    std::ranges::transform(af.wois, af.woi_values.begin(),
                           [&](const woi_record& woi) { return woi.peaks.*position; });
    add_note(af.mkn, id, af.woi_values);
}

}  // namespace

void record_frame_history(af_state& af, i32 position) {
    // Comes first so that the rings written below include the present frame.
    fill_history_slot(af, position);
    // Without a chosen window the note carries the saved choice instead.
    const i32 chosen = has_chosen_woi(af) ? af.peaks.chosen_woi : af.peaks.saved_chosen_woi;
    add_note(af.mkn, note::af_chosen_window, wrap_to<u32>(chosen));
    add_note(af.mkn, note::af_next_lens_position, wrap_to<u32>(af.results.next_lens_position));
    add_note(af.mkn, note::af_focus_distance, u32{af.results.focus_distance_mm});
    add_history_notes(af.mkn, af.frame_history);
    add_peak_note(af, note::af_peak_positions, &woi_peaks::peak_position);
    add_peak_note(af, note::af_second_peak_positions, &woi_peaks::second_peak_position);
    add_note(af.mkn, note::af_use_second_filter_peak, u8{af.search.use_second_filter_peak});
}

}  // namespace zeq
