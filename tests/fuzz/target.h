// What each fuzzer defines. `fuzz_<name> --write-seeds=<folder>` stores its seeds and ends.
#pragma once

#include "tests/fuzz/choices.h"

namespace fuzz {

// Valid inputs to start from.
std::vector<bytes> seeds();

// Takes one input through the library. A find ends the process.
void run(choices input);

}  // namespace fuzz
