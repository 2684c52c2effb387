// Scratch space of the document and barcode detectors. It carries nothing from frame to frame.
#pragma once

#include <span>

#include "base/convert.h"

namespace zeq {

// Each has a byte for every cell of the largest grid.
struct dsd_work_planes {
    std::span<u8> response;  // the AF filter response, scaled to 0 to 255
    std::span<u8> sharp;     // where that is above a threshold
    std::span<u8> eroded;    // later the outline of the component
    std::span<u8> dilated;   // later the component
    std::span<u8> labels;
};

}  // namespace zeq
