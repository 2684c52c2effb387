// The calibration memory, parsed and applied to the module's characterisation and tuning.
#include "tests/fuzz/blobs.h"
#include "tests/fuzz/configure.h"
#include "tests/fuzz/target.h"

namespace fuzz {

std::vector<bytes> seeds() {
    return after_module(calibration_blobs());
}

void run(choices input) {
    const sim::module_image& image = image_of(input.raw<u8>());
    configure(image.tuning, input.rest(), image.cmc.get());
}

}  // namespace fuzz
