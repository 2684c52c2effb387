// Sound modules and scenes that, between them, lead into every part of the library.
#pragma once

#include "sim/module.h"
#include "sim/scene.h"
#include "tests/fuzz/choices.h"

namespace fuzz {

struct module_variant {
    sim::hardware parts;
    sim::camera_module data;
};

// The first `complete_module_count` have a tuning, a characterisation and a calibration memory.
inline constexpr u8 complete_module_count = 4;
inline constexpr u8 module_count = 7;
const module_variant& module_number(size_t number);

enum class subject : u8 { colorful, portrait, backlit, landscape, document, wall, count };
sim::scene scene_of(subject kind);

}  // namespace fuzz
