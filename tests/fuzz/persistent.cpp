// The persistent blob.
#include "tests/fuzz/target.h"
#include "tests/fuzz/tour.h"

namespace fuzz {

std::vector<bytes> seeds() {
    std::vector<bytes> inputs;
    for (u8 module = 0; module < module_count; ++module) {
        const itinerary route = itinerary::for_module(module);
        host camera(route.variant());
        // What a module has learnt on its first day, and after many.
        for (const int tours : {1, 24}) {
            for (int i = 0; i < tours; ++i) take_tour(camera, route);
            inputs.push_back(route.followed_by(camera.setup.persistent_data));
            if (module != 0) break;
        }
    }
    return inputs;
}

void run(choices input) {
    take_tour_with_blob(input, [](host& camera) -> bytes& { return camera.setup.persistent_data; });
}

}  // namespace fuzz
