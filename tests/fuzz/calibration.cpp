// The calibration memory.
#include "tests/fuzz/blobs.h"
#include "tests/fuzz/target.h"
#include "tests/fuzz/tour.h"

namespace fuzz {

std::vector<bytes> seeds() {
    return on_tour(calibration_blobs());
}

// Returns a reference, not a copy, so that the blob can be put into the camera's own image.
void run(choices input) {
    take_tour_with_blob(input, [](host& camera) -> bytes& { return camera.image.nvm; });
}

}  // namespace fuzz
