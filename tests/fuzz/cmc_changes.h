// Changes to a sound characterisation that keep every count true to its array.
#pragma once

#include "sim/module.h"
#include "tests/fuzz/choices.h"

namespace fuzz {

// Makes a series of changes, as many as the input decides.
void change_characterisation(choices& input, sim::characterisation& cmc);

}  // namespace fuzz
