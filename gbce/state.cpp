// Creation and destruction.
#include "gbce/state.h"

#include <algorithm>
#include <bit>

#include "base/block.h"
#include "frame/config/configuration.h"
#include "fsa/fsa.h"
#include "util/maker_note.h"

namespace zeq {
namespace {

// Enters the fractions that `read_bins` will ask for. The size is checked before each entry, so a
// full list gives false, while the fractions entered before that stay in the list.
bool register_fractions(fsa_state& fsa, const gbce_modes& modes) {
    const gbce_percentiles<float>& normal = modes[gbce_mode_normal].tuning.fractions;
    const gbce_percentiles<float>& video = modes[gbce_mode_video].tuning.fractions;
    // The last four cannot be tuned, so they serve video too.
    const std::array fractions{normal.black,  normal.highlight, normal.upper_highlight,
                               video.black,   video.highlight,  video.upper_highlight,
                               normal.shadow, normal.median,    normal.light,
                               normal.peak};
    constexpr percentile_list list = percentile_list::frame;
    for (const float fraction : fractions) {
        if (fsa_percentile_fractions(&fsa, list).size() >= max_percentiles) return false;
        fsa_register_precentile(&fsa, list, fraction);
    }
    return true;
}

// The state and its tables share one block, which `gbce_deinit` releases as a whole. Each table
// gets the longer length of the two modes, so a change of mode needs no new memory: lengths of 256
// and 1024 give room for 1024.
gbce_state* create_with_tables(const gbce_modes& modes) {
    const auto& [normal, video] = modes;
    const u32 gamma_length = std::max(normal.gamma_lut_length, video.gamma_lut_length);
    const u32 tone_length = std::max(normal.tone_lut_length, video.tone_lut_length);
    return block_create<gbce_state>([&](gbce_state& state, block_carver& block) {
        state.results.gamma_lut_0 = block.take<u16>(gamma_length).data();
        state.results.gamma_lut_1 = block.take<u16>(gamma_length).data();
        state.results.gamma_lut_2 = block.take<u16>(gamma_length).data();
        state.results.tone_map_lut = block.take<u16>(tone_length).data();
        state.made[static_cast<size_t>(gbce_table::gamma)].entries = block.take<u16>(gamma_length);
        state.made[static_cast<size_t>(gbce_table::tone_map)].entries =
            block.take<u16>(tone_length);
    });
}

// The note is an image of 32-bit words, the same on both builds; a pointer's word is zero.
void add_state_note(const gbce_state& state) {
    constexpr size_t image_size = 520;
    constexpr size_t word = sizeof(u32);
    using tuning_words = std::array<u32, sizeof(gbce_tuning) / word>;
    const auto& [normal, video] = state.modes;

    std::array<u8, image_size> image{};
    byte_writer writer{image};
    write_zeros(writer, 4 * word);  // the tables
    // The curve counts are narrowed to `u32` because `size_t` differs in width between 32-bit and
    // 64-bit builds and would shift the fields after it. The order of the writes is the layout of
    // the note.
    write_fields(writer, state.results.gamma_lut_size, state.results.tone_map_lut_size,
                 gbce_level_range, i32{gbce_level_bits}, normal.gamma_lut_length,
                 video.gamma_lut_length, normal.tone_lut_length, video.tone_lut_length,
                 saturate_to<u32>(normal.curves.size()), saturate_to<u32>(video.curves.size()));
    write_zeros(writer, state.modes.size() * gbce_max_curves * 2 * word);  // the pairs of curves
    write_zeros(writer, word);                                             // the filter
    for (const gbce_mode& mode : state.modes) {
        // The cast compiles only if the size of `gbce_tuning` is a whole number of words.
        const auto words = std::bit_cast<tuning_words>(mode.tuning);
        write_array(writer, std::span(words));
        write_zeros(writer, 2 * word);  // the default curves
    }
    write_fields(writer, state.latest.black, state.latest.white, state.latest.contrast);
    write_zeros(writer, 2 * word);  // the maker note and its key
    add_note(state.mkn, note::gbce_state, image);
}

}  // namespace

gbce_state* gbce_init(const tuningconfiguration* tuning_config, fsa_state* fsa, oq_mkn_handle mkn) {
    const gbce_modes modes = gbce_modes_from(tuning_of(tuning_config));
    // The null test must come first, as the registration dereferences `fsa`.
    if (fsa == nullptr || !register_fractions(*fsa, modes)) return nullptr;

    gbce_state* const state = create_with_tables(modes);
    if (state == nullptr) return nullptr;
    // The modes must live in the state, because `gbce_made_table` remembers a mode by its address
    // and compares it later.
    state->modes = modes;
    state->mkn = mkn;

    constexpr gbce_sample neutral = sample_of({});
    // The depth comes from the default tuning and not from a mode, since both modes share this one
    // history. The neutral sample is black 0, the full white level and contrast 0, which leaves
    // the curves as they are.
    state->filter = filter_create(filter_type_timed_trimmed_mean, default_gbce_tuning.filter_depth,
                                  neutral, neutral.size());
    if (state->filter == nullptr) {
        // The block exists by now, so a plain return would leak it.
        gbce_deinit(state);
        return nullptr;
    }
    // The note reads the modes and `mkn`, so it has to follow their assignment. The table sizes in
    // it are still 0, as no table has been built.
    add_state_note(*state);
    return state;
}

void gbce_deinit(gbce_state* state) {
    if (state == nullptr) return;
    // The filter's pointer is stored in the block, so the filter has to go first.
    filter_destroy(state->filter);
    block_destroy(state);
}

// The pointer leads into the state: it ends with `gbce_deinit`, and later calls of `gbce_apply`
// overwrite what it shows.
oq_zeq_gbce_results* gbce_results(gbce_state& state) {
    return &state.results;
}

}  // namespace zeq
