// The tuning blob.
#include "tests/fuzz/target.h"
#include "tests/fuzz/tour.h"

namespace fuzz {
namespace {

// A mutation rarely changes a count together with its table.
sim::tuning with_tables_of(size_t count, sim::tuning tuning) {
    sim::awb_record& awb = *tuning.awb;
    // With a single map left, `count` sets its size alone. The other tables take remainders: 80
    // gives a map of 80 items but no gamut, appearance or curves, while 3 gives three of each,
    // with 27 as the curve argument.
    awb.restriction_maps.resize(1);
    resize_cyclically(awb.restriction_maps.front().items, count);
    resize_cyclically(awb.skin_gamut, count % 8);
    resize_cyclically(awb.appearance, count % 8);
    tuning.gbce.emplace().normal.curves.assign(count % 4, sim::plain_gbce_curve(9 * count));
    return tuning;
}

}  // namespace

// Stores two seeds for each complete module, its tuning as it stands and a copy with resized
// tables, both behind the same itinerary.
std::vector<bytes> seeds() {
    constexpr std::array<size_t, complete_module_count> table_sizes{2, 3, 80, 1};
    std::vector<bytes> inputs;
    for (u8 module = 0; module < complete_module_count; ++module) {
        const itinerary route = itinerary::for_module(module);
        const sim::tuning& tuning = *route.variant().data.tuning;
        inputs.push_back(route.followed_by(encode(tuning)));
        inputs.push_back(route.followed_by(encode(with_tables_of(table_sizes[module], tuning))));
    }
    return inputs;
}

void run(choices input) {
    take_tour_with_blob(input, [](host& camera) -> bytes& { return camera.image.tuning; });
}

}  // namespace fuzz
