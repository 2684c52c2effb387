// The detectors and what they keep between frames. Each answers one of its scenes or none.
//
// A motion level compares a frame with the last one for which anyone asked, so where and when a
// detector asks for it is part of its behaviour, and of the other algorithms'.
#pragma once

#include <oq_zeq_dsd.h>

#include <array>

#include "dsd/work_planes.h"
#include "fsa/histograms.h"

namespace zeq {

struct scene_query {
    const fsa_frame* frame;               // may be null
    const oq_zeq_af_results* af_results;  // may be null
    u32 enabled_scenes;

    [[nodiscard]] bool wants(u32 scenes) const { return (enabled_scenes & scenes) != 0; }

    // Fireworks, documents and barcodes need the focus distance, and a face rules them out.
    [[nodiscard]] bool is_focused_and_faceless() const {
        return frame != nullptr && af_results != nullptr && frame->faces.empty();
    }
};

// Both fireworks and landscapes are focused beyond this.
inline constexpr u16 distant_focus_mm = 700;

// The percentiles of the colour-corrected luminance that the detectors read.
inline constexpr float dark_fraction = 0.05f;
inline constexpr float median_fraction = 0.5f;
inline constexpr float bright_fraction = 0.95f;
inline constexpr float brightest_fraction = 0.99f;

inline u32 luminance_percentile(const fsa_frame& frame, const fsa_histogram_analysis& histograms,
                                float fraction) {
    return fsa_get_percentile(&frame, percentile_list::frame, fraction,
                              histograms.cc_y_percentiles);
}

// Baby, low-light portrait, low-light action or close-up portrait; the last also when it was not
// asked for.
oq_zeq_scene is_scene_closeup_portrait(const scene_query& query);

enum class firework_class : u32 { other = 0, dark = 1, burst = 2 };

// A ring of the frames that reached the detector, which need not be consecutive.
struct firework_memory {
    std::array<firework_class, 25> history{};
    size_t index = 0;  // written next
};

oq_zeq_scene is_scene_firework(const scene_query& query, firework_memory& memory);

oq_zeq_scene is_scene_landscape(const scene_query& query);

oq_zeq_scene is_scene_backlight(const fsa_frame* frame);

// Barcode or document. `planes` may be null.
oq_zeq_scene is_scene_document(const scene_query& query, const dsd_work_planes* planes);

struct action_memory {
    u32 frame_counter = 0;  // calls of the detector
    u8 cached_motion = 0;
};

oq_zeq_scene is_scene_action(const fsa_frame* frame, action_memory& memory,
                             oq_zeq_scene reported_scene);

}  // namespace zeq
