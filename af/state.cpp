// Creation, restart and the per-frame clear of the auto-focus state.
#include "af/state.h"

#include "af/af.h"
#include "af/learning/learning.h"
#include "base/block.h"
#include "util/maker_note.h"

namespace zeq {
namespace {

// All storage that depends on the number of windows is cut from the state's own block. The sizes
// are fixed from then on, so a grid with more windows needs a new state.
void carve_windows(af_state& af, block_carver& block, u32 woi_count) {
    af.wois = block.take<woi_record>(woi_count);
    af.woi_values = block.take<i32>(woi_count);
    af.percentile_work = block.take<i32>(woi_count);
    af.peaks.peak_list = block.take<listed_peak>(woi_count);
    // One value per window for each of the 24 remembered frames: 63 windows take 1512 values.
    af.frame_history.fv_1 = block.take<i32>(focus_frame_history::depth, woi_count);
    af.frame_history.fv_2 = block.take<i32>(focus_frame_history::depth, woi_count);

    woi_selection& selection = af.selection;
    focus_peak_descriptors& peaks = af.peaks;
    // Rounds up, with a word to spare when the count divides evenly. At 32 bits a word, 63 windows
    // get 2 words and 64 get 3. There is always at least one.
    const u32 woi_mask_words = woi_count / window_mask::word_bits + 1;
    for (window_mask* mask :
         {&selection.valid_woi_mask, &selection.woi_start_mask, &selection.excluded_woi_mask,
          &selection.out_of_range_woi_mask, &selection.saturated_woi_mask, &peaks.peak_found_mask,
          &peaks.second_peak_found_mask, &peaks.peak_support_mask, &peaks.marked_peak_mask,
          &peaks.listed_peak_mask, &peaks.previous_listed_peak_mask, &peaks.unreliable_peak_mask,
          &peaks.reliable_peak_mask, &peaks.previous_reliable_peak_mask}) {
        // A mask has no words of its own, so a new mask in the state must join this list before it
        // can be used.
        mask->words = block.take<u32>(woi_mask_words);
    }
}

// The order matters: what was learnt is restored first, because the tuning reads the learnt
// contrast and the lens table starts from the stored one.
void take_configuration(af_state& af, const tuningconfiguration* configuration,
                        const zeqd_af_part& stored) {
    const bool data_restored = restore_calibration_data(af.learning, stored);
    const lens_position_table stored_table = restore_calibration_parameters(af.learning, stored);

    // No frame has told the sensor mode yet, so the first one ever seen sets the contrast levels.
    af.tuned = update_tuning_parameters(
        configuration, af.learning.parameters.resolutions.front().learned_min_contrast);
    af.optomechanics = update_optomechanics_parameters(configuration);
    af.lens_positions = init_focus_range_parameters(stored_table, configuration);
    // Fresh learning data is built from the lens positions and the optomechanics, so both must be
    // complete by now.
    if (!data_restored)
        init_calibration_data(af.learning.data, af.lens_positions, af.optomechanics);
}

void clear_frame_descriptors(af_state& af) {
    // The minimum starts high so that the first slope measured replaces it.
    constexpr float above_any_slope = 6;
    common_statistics_descriptors& common = af.common;
    // Moves the last frame's counts aside and zeroes the current ones in one step. A second call
    // within a frame would overwrite the previous counts with zeros.
    common.previous_fv_increase_counts = std::exchange(common.fv_increase_counts, {});
    common.previous_fv_decrease_counts = std::exchange(common.fv_decrease_counts, {});
    common.luminance_change_counts = {};
    common.contrast_class_counts = {};
    af.course.valid_contrast_class_counts = {};
    af.ratio.woi_state_counts = {};
    af.ratio.fv_slope_min = above_any_slope;
    af.ratio.fv_slope_max = 0;
    af.ratio.fv_slope_mean = 0;
    af.ratio.in_focus_slope = 0;
}

void clear_search_frame(af_state& af) {
    af.course.search_state_counts_1 = {};
    af.course.search_state_counts_2 = {};
    af.course.search_state_counts_3 = {};
    // The reverse pass keeps the counts that the forward pass ended with.
    if (is_forward_pass(af)) af.course.forward_near_depth_counts = {};
    // Records the state each window had in the last frame, so it must run before a new one is
    // assigned. A state of value 3 sets bit 3; bits from earlier frames stay set.
    for (woi_record& woi : af.wois) woi.ratio.woi_state_history |= 1u << woi.ratio.woi_state;

    focus_peak_descriptors& peaks = af.peaks;
    std::ranges::fill(peaks.peak_list, listed_peak{});
    peaks.listed_peak_count = 0;
    peaks.listed_peak_mask.clear();
    peaks.peak_support_mask.clear();
    peaks.unreliable_peak_mask.clear();
    peaks.counters = {};
    // Each search frame chooses anew. choose_final_woi treats a value left at no_woi as a failure
    // to find a peak.
    peaks.chosen_woi = no_woi;
    // The two bounds start crossed, lowest at the top and highest at 0, so that the first peak can
    // replace both.
    peaks.lowest_peak_position = af.optomechanics.lens_range_upper_limit;
    peaks.highest_peak_position = 0;

    // Only the counts are reset. The mask of valid windows carries over from frame to frame while
    // a search runs.
    af.selection.valid_woi_count = 0;
    af.selection.valid_unsaturated_woi_count = 0;
    af.selection.direction_change_count_1 = 0;
    af.selection.direction_change_count_2 = 0;
    af.scene.normalization_needed = false;
    af.ratio.peak_window_count = 0;
    af.ratio.peak_window_secondary_count = 0;
    af.ratio.peak_window_tertiary_count = 0;
    af.ratio.rising_window_count = 0;
}

void clear_idle_frame(af_state& af) {
    // Other states outside a search keep their windows and only lose the marks below.
    if (af.results.status == oq_zeq_af_status_idle) {
        af.selection.valid_woi_mask.clear();
        af.selection.woi_start_mask.clear();
        af.selection.start_woi_count = 0;
    }
    af.selection.saturated_woi_mask.clear();
    af.selection.saturated_woi_count = 0;
    af.idle.difference = {};
    for (woi_record& woi : af.wois) woi.fv_spread = 0;
    af.monitoring.search_pending_reasons = 0;
    // In video the suspension outlasts the frame; any other use lifts it at once.
    if (!is_video(af)) af.monitoring.caf_suspended = false;
    af.search.strict_stop = false;
    // The lens rests unless a later stage of this frame asks for a move.
    af.results.lens_action = oq_zeq_lens_action_none;
}

}  // namespace

af_state* af_init(const tuningconfiguration* configuration, const zeqd_data* zeqd,
                  oq_mkn_handle mkn) {
    // Needed before the block is created, because the number of windows decides how much is carved
    // from it.
    const woi_grid grid = tuned_woi_grid(configuration);
    auto* af = block_create<af_state>([&](af_state& state, block_carver& block) {
        carve_windows(state, block, grid.woi_count);
        carve_learning(state.learning, block, calibrated_position_count(configuration));
    });
    // The caller gets the null and has to check for it.
    if (af == nullptr) return nullptr;

    af->mkn = mkn;
    af->grid = grid;
    // The masks are addressed by this index, so it has to match the window's place in the array.
    for (i32 i = 0; i < grid.woi_count; ++i) woi_at(*af, i).index = i;
    // Without stored data an empty part is passed on, so the same path serves a first start.
    take_configuration(*af, configuration, zeqd != nullptr ? zeqd->af : zeqd_af_part{});
    af->results.focus_distance_mm = infinity_distance_mm;
    af->results.final_lens_position_reached = 1;
    // Copied only after the defaults are in place, so that the caller's copy starts out equal.
    af->host_results = af->results;

    add_note(mkn, note::af_position_inf, af->lens_positions.position_inf);
    add_note(mkn, note::af_position_100, af->lens_positions.position_100);
    return af;
}

// The windows, masks and learning tables lie in the same block and go with it, so no span taken
// from the state may be used afterwards.
void af_deinit(af_state* af) {
    block_destroy(af);
}

void af_reinit(af_state& af) {
    for (woi_record& woi : af.wois) woi.reference = {};
    af.search.search_converged = false;
    af.search.search_stopped = false;
    af.search.failed_search_count = 0;
    // Being idle also makes the next init_focus_parameters empty the valid and start windows,
    // which are not touched here.
    af.results.status = oq_zeq_af_status_idle;
    af.results.lens_action = oq_zeq_lens_action_none;
    af.lens.lens_wait = false;
    af.still.still_iteration_count = 0;
}

// Must run before a frame's own counting starts. The status left by the frame before decides which
// of the two clears follows.
void init_focus_parameters(af_state& af) {
    clear_frame_descriptors(af);
    if (is_searching(af)) {
        clear_search_frame(af);
    } else {
        clear_idle_frame(af);
    }
}

}  // namespace zeq
