// Creation, the order of the detectors, and the agreement over frames.
#include "dsd/dsd.h"

#include <algorithm>

#include "base/block.h"
#include "dsd/detectors.h"
#include "fsa/fsa.h"

namespace zeq {

// The ring starts full of none, which is also the first reported scene. One differing frame stays
// in the ring for eight calls, so a change of scene needs eight equal detections after it.
struct scene_agreement {
    std::array<oq_zeq_scene, 8> history{};  // a ring of the frames' detections
    size_t history_index = 0;               // written next
    oq_zeq_scene reported_scene = oq_zeq_scene_none;
};

// Owns the work planes, which are a separate block. The detectors' memories live here because the
// table below holds plain functions that keep nothing themselves.
struct dsd_state {
    scene_agreement agreement;
    action_memory action;
    firework_memory firework;
    dsd_work_planes* work_planes = nullptr;  // may be null
};

namespace {

// No detector reads 0.993 or 0.2, but they take their places in the shared list.
constexpr std::array registered_fractions{median_fraction, 0.993f,         brightest_fraction, 0.2f,
                                          dark_fraction,   bright_fraction};

struct detector {
    u32 scenes;  // it runs when any of these is enabled
    oq_zeq_scene (*detect)(const scene_query&, dsd_state&);
};

// The order is behaviour: the first entry to find a scene ends the search. Entries after it do not
// run for that frame, so the firework ring and the action counter advance only on frames that
// reach them.
constexpr auto detectors_by_priority = std::to_array<detector>({
    {oq_zeq_scene_close_up_portrait | oq_zeq_scene_lowlight_portrait |
         oq_zeq_scene_lowlight_action | oq_zeq_scene_baby,
     [](const scene_query& query, dsd_state&) { return is_scene_closeup_portrait(query); }},
    {oq_zeq_scene_firework,
     [](const scene_query& query, dsd_state& state) {
         return is_scene_firework(query, state.firework);
     }},
    {oq_zeq_scene_low_light,
     [](const scene_query& query, dsd_state&) {
         return fsa_is_low_light(query.frame) ? oq_zeq_scene_low_light : oq_zeq_scene_none;
     }},
    {oq_zeq_scene_landscape,
     [](const scene_query& query, dsd_state&) { return is_scene_landscape(query); }},
    {oq_zeq_scene_backlight,
     [](const scene_query& query, dsd_state&) { return is_scene_backlight(query.frame); }},
    {oq_zeq_scene_document | oq_zeq_scene_barcode,
     [](const scene_query& query, dsd_state& state) {
         return is_scene_document(query, state.work_planes);
     }},
    {oq_zeq_scene_action,
     [](const scene_query& query, dsd_state& state) {
         // This is the scene agreed on up to the previous frame, because the agreement is updated
         // only after detection. It selects the lower motion limit while action is being reported.
         return is_scene_action(query.frame, state.action, state.agreement.reported_scene);
     }},
});

oq_zeq_scene detect_scene(const scene_query& query, dsd_state& state) {
    for (const detector& next : detectors_by_priority) {
        // A disabled detector is skipped before it can touch its memory or ask for a motion level.
        if (!query.wants(next.scenes)) continue;
        const oq_zeq_scene scene = next.detect(query, state);
        if (scene != oq_zeq_scene_none) return scene;
    }
    return oq_zeq_scene_none;
}

oq_zeq_scene agree_on(oq_zeq_scene detected, scene_agreement& agreement) {
    agreement.history[agreement.history_index] = detected;
    agreement.history_index = (agreement.history_index + 1) % agreement.history.size();
    // All eight slots are compared, so the position of the oldest entry does not matter. Otherwise
    // the earlier scene stays reported: seven action frames and one none change nothing.
    if (std::ranges::all_of(agreement.history, [&](oq_zeq_scene past) { return past == detected; }))
        agreement.reported_scene = detected;
    return agreement.reported_scene;
}

// One block holds all five planes, each sized for the largest grid, so a smaller grid can be
// viewed in the same storage without allocating per frame.
dsd_work_planes* create_work_planes(const fsa_state& fsa) {
    return block_create<dsd_work_planes>([&](dsd_work_planes& planes, block_carver& block) {
        for (std::span<u8>* plane :
             {&planes.response, &planes.sharp, &planes.eroded, &planes.dilated, &planes.labels})
            *plane = block.take<u8>(fsa.max_grid_width, fsa.max_grid_height);
    });
}

}  // namespace

dsd_state* dsd_init(fsa_state* fsa) {
    auto* const state = block_create<dsd_state>();
    // Without `fsa` the state is still usable; it merely has no planes and registers no
    // percentiles.
    if (state == nullptr || fsa == nullptr) return state;
    // A null result is kept rather than treated as failure, because the document detector checks
    // for it.
    state->work_planes = create_work_planes(*fsa);
    for (const float fraction : registered_fractions)
        fsa_register_precentile(fsa, percentile_list::frame, fraction);
    return state;
}

void dsd_deinit(dsd_state* state) {
    if (state == nullptr) return;
    // The planes go first, since the pointer to them is stored in the state that is destroyed
    // next.
    block_destroy(state->work_planes);
    block_destroy(state);
}

oq_zeq_scene dsd_run(dsd_state& state, const fsa_frame* frame, const oq_zeq_af_results* af_results,
                     u32 enabled_scenes) {
    return agree_on(detect_scene({frame, af_results, enabled_scenes}, state), state.agreement);
}

}  // namespace zeq
