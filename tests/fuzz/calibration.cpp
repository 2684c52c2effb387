// The calibration memory.
#include "tests/fuzz/target.h"
#include "tests/fuzz/tour.h"

namespace fuzz {

std::vector<bytes> seeds() {
    std::vector<bytes> inputs;
    for (u8 module = 0; module < complete_module_count; ++module) {
        const itinerary route = itinerary::for_module(module);
        sim::calibration memory = *route.variant().data.nvm;
        inputs.push_back(route.followed_by(encode(memory)));

        // Without the ratio grids, which are most of the bytes, mutations meet the other fields.
        memory.lsc.clear();
        inputs.push_back(route.followed_by(encode(memory)));
    }
    return inputs;
}

void run(choices input) {
    take_tour_with_blob(input, [](host& camera) -> bytes& { return camera.image.nvm; });
}

}  // namespace fuzz
