// The valid blobs that the simulated modules make, from which the fuzzers of blobs start.
#pragma once

#include "tests/fuzz/choices.h"

namespace fuzz {

struct module_blob {
    u8 module = 0;  // the `module_number` that made it
    bytes data;
};

std::vector<module_blob> tuning_blobs();
std::vector<module_blob> calibration_blobs();
std::vector<module_blob> persistent_blobs();

// Each blob after the route that its module takes on the tour.
std::vector<bytes> on_tour(const std::vector<module_blob>& blobs);

// Each blob after the number of its module.
std::vector<bytes> after_module(const std::vector<module_blob>& blobs);

}  // namespace fuzz
