// The extended search sweeps on until it has passed a peak, and turns if that needs confirming.
#include "af/search/search.h"

namespace zeq {
namespace {

// Carries the sweep through one frame per call: it refreshes the descriptors, asks whether the
// search must stop, and otherwise lets the judge for the current direction decide. Going on and
// turning both end in another search step, while a passed peak picks the final window and sends
// the lens there. A stop skips the judges and is left to handle_extended_search_stop.
enum class sweep_verdict { go_on, turn, peak_passed };

// Their subject is closer than the lens can focus; on the way back their fall shows no peak.
void mark_out_of_range_woi(af_state& af) {
    for (const woi_record& woi : af.wois) {
        if (is_valid(af, woi) && woi.change.fv_rise_1 > 0)
            af.selection.out_of_range_woi_mask.add(woi.index);
    }
}

sweep_verdict judge_sweep_to_near(af_state& af, i32 position) {
    if (!analyze_forward_peak_pass_to_near(af, position)) return sweep_verdict::go_on;
    if (!analyze_reverse_search_need_to_near(af, position)) return sweep_verdict::peak_passed;
    // At the near end the pass test says yes whatever the windows show, so some of them may still
    // be rising here.
    if (is_at_near_end(af)) mark_out_of_range_woi(af);
    return sweep_verdict::turn;
}

// A needed turn wins over a passed peak, and the need is asked about even when nothing has been
// passed.
sweep_verdict judge_sweep_to_far(af_state& af, i32 position) {
    af.search.peak_pass_reasons = analyze_forward_peak_pass_to_far(af, position);
    const bool passed = af.search.peak_pass_reasons != 0;
    if (analyze_reverse_search_need_to_far(af, position, passed)) return sweep_verdict::turn;
    return passed ? sweep_verdict::peak_passed : sweep_verdict::go_on;
}

void begin_reverse_pass(af_state& af) {
    af.search.search_direction = opposite(af.search.search_direction);
    af.search.search_pass = focus_pass::reverse;
    af.search.reverse_needed = true;
    init_focus_parameters_reverse_search(af);
}

void finalize_extended_search(af_state& af, i32 position) {
    if (af.search.search_stopped) return handle_extended_search_stop(af, position);
    conclude_search(af);
    move_to_final_peak(af, position);
}

}  // namespace

void do_extended_search(af_state& af, i32 position) {
    focus_search& search = af.search;
    ++search.extended_search_iterations;
    update_search_descriptors(af, position);
    if (af.common.luminance_change_counts.medium < af.grid.woi_count_third &&
        light_level(af) >= min_lux_level_very_low_light) {
        feed_self_calibration(af, position);
    }
    note_lens_progress(af, position);
    search.search_stopped = stop_focus_search(af, position);
    if (search.search_stopped) return finalize_extended_search(af, position);

    // The flag still holds last frame's turn, so the first frame after a turn keeps
    // search_start_flag and later frames of the reverse pass clear it. It is reset before judging
    // because heads_deeper_into_blur reads it.
    if (!search.reverse_needed && !is_forward_pass(af)) search.search_start_flag = false;
    search.reverse_needed = false;

    const sweep_verdict verdict =
        is_heading_near(af) ? judge_sweep_to_near(af, position) : judge_sweep_to_far(af, position);
    if (verdict == sweep_verdict::peak_passed) {
        choose_final_woi(af, position);
        return finalize_extended_search(af, position);
    }
    if (verdict == sweep_verdict::turn) begin_reverse_pass(af);
    take_search_step(af, position);
}

}  // namespace zeq
