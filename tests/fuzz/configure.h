// What the library builds from a module's data before any algorithm starts, built on its own: the
// parsed calibration memory and the configuration made of it, the tuning and the characterisation.
#pragma once

#include "sim/module.h"
#include "tests/fuzz/choices.h"

namespace fuzz {

// The module's data in the forms that the library takes, made on first use.
const sim::module_image& image_of(u8 module);

// Builds, checks and frees them. Each part may be empty.
void configure(std::span<const u8> tuning, std::span<const u8> nvm, const oq_cmc_data* cmc);

}  // namespace fuzz
