// What stands behind a frame context: the copies that it points at, the work areas and results of
// its analyses, and their mutexes. For this folder only.
#pragma once

#include <pthread.h>

#include <array>
#include <span>

#include "fsa/faces.h"
#include "fsa/histograms.h"
#include "fsa/regions.h"
#include "fsa/segments.h"
#include "fsa/state.h"
#include "util/fill.h"
#include "util/once.h"

namespace zeq {

// The intake holds all thirteen, in this order; the three without a name guard nothing else. An
// analysis holds one at a time, so it asks for what it builds on before it locks.
enum class frame_mutex : size_t {
    total_exposure = 0,
    lux = 1,
    low_light = 2,
    histograms = 3,
    luminance_grid = 4,
    motion_contrast = 6,
    motion_luminance = 7,
    segments = 8,
    flicker = 9,
    faces = 11,
};

inline constexpr size_t frame_mutex_count = 13;

// Each room holds the largest grid.
struct fsa_exposure_storage {
    oq_zeq_exposure_parameters exposure{};
    oq_zeq_sensor_exposure_parameters sensor_exposure{};
    oq_zeq_rgbs_grid rgbs_grid{};
    oq_zeq_af_filter_grid af_grid{};

    oq_zeq_histogram raw_histogram{};
    oq_zeq_histogram cc_histogram{};
    oq_zeq_histogram weighted_histogram{};  // the caller's histogram until the analysis
    std::span<u8> luminance_room;
    std::span<u8> face_mask_room;
    std::span<fsa_face_analysis> face_records;
};

// The last segmentation of a slot. That of the other slot reads its labels and texture.
struct fsa_segment_storage {
    std::array<oq_zeq_rgbs_cell, max_reduced_cells> cell_room{};
    std::array<u8, max_reduced_cells> luma_room{};
    std::array<i32, max_reduced_cells> texture_room{};
    std::array<segment_label, max_reduced_cells> label_room{};
    i32 width = 0;
    i32 height = 0;
    oq_zeq_histogram rest_histogram{};
    oq_zeq_histogram segment_histogram{};
};

// It outlasts the frames of its slot.
struct fsa_frame_storage {
    std::span<fsa_exposure_storage> exposures;
    std::array<oq_zeq_face, oq_zeq_max_faces> faces{};
    std::array<oq_zeq_flash_parameters, oq_zeq_max_flashes> flashes{};
    oq_zeq_af_results af_results{};
    oq_zeq_awb_results awb_results{};

    std::span<fsa_roi_analysis> roi_records;
    oq_zeq_histogram roi_bins;  // the levels of the rectangle that is being measured
    std::span<fsa_band_analysis> band_records;
    std::span<u8> skin_room;     // which cells of a face have the colour of its skin
    oq_zeq_histogram face_bins;  // the levels of the face that is being measured
    std::span<fill_seed> fill_stack;
    fsa_segment_storage segments;
};

template <class Value>
struct cached {
    bool done = false;
    Value value{};
};

struct fsa_exposure_cache {
    cached<i32> total_exposure;
    bool luminance_grid_done = false;
    bool weighted_histogram_done = false;  // also when the analysis counted it
    cached<fsa_histogram_analysis> histograms;
    cached<fsa_face_list> faces;
};

struct fsa_frame_results {
    cached<i32> lux;
    cached<bool> low_light;
    cached<u8> motion_contrast_level;
    cached<u8> motion_luminance_level;
    cached<fsa_segmentation> segmentation;
    cached<oq_zeq_flicker_mode> flicker_type;
    size_t roi_count = 0;
    size_t band_count = 0;
};

struct fsa_frame_cache {
    fsa_state* state = nullptr;
    std::array<pthread_mutex_t, frame_mutex_count> mutexes{};
    fsa_frame_storage storage;

    // A new frame clears these.
    std::span<fsa_exposure_cache> exposures;
    fsa_frame_results results;
};

inline pthread_mutex_t& mutex_of(const fsa_frame& frame, frame_mutex which) {
    return frame.cache->mutexes[static_cast<size_t>(which)];
}

// The value of `entry`, which the frame's first request gets from `compute`.
template <class Value, class Compute>
const Value& cached_value(const fsa_frame& frame, frame_mutex guard, cached<Value>& entry,
                          Compute compute) {
    once_per_frame(mutex_of(frame, guard), entry.done, [&] { entry.value = compute(); });
    return entry.value;
}

}  // namespace zeq
