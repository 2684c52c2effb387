// The parsed characterisation. An input is a series of changes to a sound one.
#include "tests/fuzz/cmc_changes.h"
#include "tests/fuzz/target.h"
#include "tests/fuzz/tour.h"

namespace fuzz {

std::vector<bytes> seeds() {
    std::vector<bytes> inputs = arbitrary_inputs(16, 400);
    for (u8 module = 0; module < complete_module_count; ++module) {
        inputs.push_back(itinerary::for_module(module).followed_by({}));
    }
    return inputs;
}

void run(choices input) {
    const itinerary route = itinerary::read(input);
    module_variant variant = module_number(route.module % complete_module_count);
    change_characterisation(input, *variant.data.cmc);
    host camera(variant);
    take_tour(camera, route);
}

}  // namespace fuzz
