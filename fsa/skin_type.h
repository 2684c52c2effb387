// How dark the skin of each face is, judged against its own eye and mouth.
#pragma once

#include <array>

#include "fsa/frame.h"
#include "util/filter.h"

namespace zeq {

// Grades run from 0 (light) to 100 (dark); a face that cannot be measured gets 50. Faces are known
// only by their position in the frame's list.
struct fsa_skin_type {
    static constexpr u32 filter_depth = 8;

    std::array<filter_state_f*, oq_zeq_max_faces> face_filters{};  // any may be null
    filter_state* summary_filter = nullptr;
    std::array<u8, oq_zeq_max_faces> face_types{};
    u8 overall_skin_type = 0;
    i32 face_count = 0;
};

// Null without faces or the RGBS grid of exposure 0. It is not cached and has no lock: every call
// feeds the filters and rewrites the state's one record.
const fsa_skin_type* fsa_analyze_faces_skin_type(const fsa_frame* frame);

}  // namespace zeq
