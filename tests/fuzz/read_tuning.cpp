// The tuning container and its records, read into a configuration with the module's other data.
#include "tests/fuzz/blobs.h"
#include "tests/fuzz/configure.h"
#include "tests/fuzz/target.h"

namespace fuzz {

std::vector<bytes> seeds() {
    return after_module(tuning_blobs());
}

void run(choices input) {
    const sim::module_image& image = image_of(input.raw<u8>());
    configure(input.rest(), image.nvm, image.cmc.get());
}

}  // namespace fuzz
