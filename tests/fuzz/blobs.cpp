/*
 * Builds the valid inputs from which the fuzzers of blobs start. Tuning and calibration blobs are
 * encoded straight from the data of the simulated modules, while persistent blobs are taken from a
 * simulated camera after it has run some tours. Each blob keeps the number of its module, which
 * the last two functions need to put either that module's route or a single byte in front of the
 * data.
 */
#include "tests/fuzz/blobs.h"

#include "tests/fuzz/tour.h"

namespace fuzz {
namespace {

// A mutation rarely changes a count together with its table.
sim::tuning with_tables_of(size_t count, sim::tuning tuning) {
    sim::awb_record& awb = *tuning.awb;
    awb.restriction_maps.resize(1);
    resize_cyclically(awb.restriction_maps.front().items, count);
    resize_cyclically(awb.skin_gamut, count % 8);
    resize_cyclically(awb.appearance, count % 8);
    // For 3 this gives three curves made with 27, for 80 none at all, as 80 % 4 is 0.
    tuning.gbce.emplace().normal.curves.assign(count % 4, sim::plain_gbce_curve(9 * count));
    return tuning;
}

}  // namespace

std::vector<module_blob> tuning_blobs() {
    // One entry for each complete module, as the module number is the index.
    constexpr std::array<size_t, complete_module_count> table_sizes{2, 3, 80, 1};
    std::vector<module_blob> blobs;
    for (u8 module = 0; module < complete_module_count; ++module) {
        const sim::tuning& tuning = *module_number(module).data.tuning;
        blobs.push_back({module, encode(tuning)});
        blobs.push_back({module, encode(with_tables_of(table_sizes[module], tuning))});
    }
    return blobs;
}

std::vector<module_blob> calibration_blobs() {
    std::vector<module_blob> blobs;
    for (u8 module = 0; module < complete_module_count; ++module) {
        sim::calibration memory = *module_number(module).data.nvm;
        blobs.push_back({module, encode(memory)});

        // Without the ratio grids, which are most of the bytes, mutations meet the other fields.
        memory.lsc.clear();
        blobs.push_back({module, encode(memory)});
    }
    return blobs;
}

std::vector<module_blob> persistent_blobs() {
    std::vector<module_blob> blobs;
    for (u8 module = 0; module < module_count; ++module) {
        const itinerary route = itinerary::for_module(module);
        host camera(route.variant());
        // What a module has learnt on its first day, and after many.
        for (const int tours : {1, 24}) {
            // The camera is kept between the rounds, so the second blob, made for module 0 alone,
            // follows 25 tours in all.
            for (int i = 0; i < tours; ++i) take_tour(camera, route);
            blobs.push_back({module, camera.setup.persistent_data});
            if (module != 0) break;
        }
    }
    return blobs;
}

std::vector<bytes> on_tour(const std::vector<module_blob>& blobs) {
    std::vector<bytes> inputs;
    for (const module_blob& blob : blobs)
        inputs.push_back(itinerary::for_module(blob.module).followed_by(blob.data));
    return inputs;
}

std::vector<bytes> after_module(const std::vector<module_blob>& blobs) {
    std::vector<bytes> inputs;
    for (const module_blob& blob : blobs) {
        bytes& input = inputs.emplace_back(1, blob.module);
        input.insert(input.end(), blob.data.begin(), blob.data.end());
    }
    return inputs;
}

}  // namespace fuzz
