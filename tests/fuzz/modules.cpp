/*
 * Builds the camera modules and scenes that fuzz inputs refer to by number or kind. The edited
 * variants start from the simulator's standard module: `fully_tuned` fills its tables, and
 * `alternative` and `first_versions` change that result further. `module_number` builds the whole
 * table on its first call and hands out references into it, while `scene_of` makes a fresh scene
 * at each call, which the caller may change.
 */
#include "tests/fuzz/modules.h"

namespace fuzz {
namespace {

// With a single-bit flag, twice the flag less one sets its bit and all the lower ones: a flag of 8
// would give 15.
constexpr u32 all_ae_features = 2 * sim::ae_fill_in_flash - 1;

// Every record, with every table filled. Short curves keep the mutations on the other fields.
module_variant fully_tuned(const sim::hardware& parts = {}) {
    sim::camera_module data = sim::standard_module(parts);
    sim::tuning& tuning = *data.tuning;

    sim::gbce_table table{.default_level = 2, .curves = {}};
    for (u16 id = 0; id < 3; ++id) table.curves.emplace_back(sim::plain_gbce_curve(16)).id = id;
    tuning.gbce = {.normal = table, .video = table};

    tuning.ae->feature_flags = all_ae_features;
    tuning.ae->face_hold_time_us = 100000;
    tuning.ae->limits.push_back({.max_exposure_time_us = 33333});
    tuning.ae->limits_index.push_back({oq_zeq_frame_use_video, 0, 2});

    std::vector<sim::awb_map_group>& maps = tuning.awb->restriction_maps;
    // The temporary group copies the items before the vector can reallocate, so `front()` is still
    // valid when it is read. The standard tuning has to bring at least one map.
    maps.push_back({1000, maps.front().items});
    tuning.awb->appearance = {{10, 1000, 2800, {1100, 950}, 60, 20},
                              {10, 1000, 4500, {1024, 1024}, 0, 0},
                              {10, 1000, 7500, {980, 1080}, 40, 10}};
    tuning.saturation.emplace().entries = {{10, 70}, {200, 90}, {2000, 110}};
    return {parts, data};
}

// The other way of each thing that can be done in two.
module_variant alternative() {
    module_variant variant = fully_tuned({.lens = {.inverted = true, .shows_shading = true}});
    sim::characterisation& cmc = *variant.data.cmc;
    cmc.lsc_sections->grid_info.version = 101;
    cmc.lsc_method->method = variant.data.tuning->pa->upscale_method = oq_cmc_upscale_bicubic;
    cmc.optomechanics->actuator_kind = oq_cmc_actuator_shift_up;
    cmc.nvm_color_order->order = oq_zeq_color_order_reverse;
    cmc.flash_emitters.reset();
    // Gains of 1, 2, 4, 8 and 16 with 16 fractional bits, each with its sensor code: gain 4 pairs
    // 0x40000 with four times the unity code, which is capped at 65535.
    for (u16 gain = 1; gain <= 16; gain *= 2) {
        cmc.analog_gain->pairs.push_back(
            {u32{gain} << 16, zeq::saturate_to<u16>(gain * sim::analog_unity_code)});
    }
    variant.data.nvm->focus_selector = 2;
    variant.data.nvm->lsc.push_back(variant.data.nvm->lsc.front());
    // Changes only the copy just added; the table it came from keeps its exponent.
    variant.data.nvm->lsc.back().scale_exponent = 8;
    cmc.lsc_reference->tables.back().calibration_source = 2;
    return variant;
}

module_variant first_versions() {
    module_variant variant = fully_tuned();
    sim::tuning& tuning = *variant.data.tuning;
    tuning.gbce->version = tuning.af->version = tuning.awb->version = 100;
    tuning.ae->version = tuning.pa->version = 100;
    tuning.pa->shading_mode = 1;
    tuning.af->flags = sim::af_parameters_in_force | sim::af_range_from_nvm;
    variant.data.cmc->lsc_sections->grid_info.mode = oq_zeq_lsc_mode_characterised;
    variant.data.cmc->flash_emitters->pop_back();
    return variant;
}

sim::scene with_faces(sim::scene world) {
    sim::add_face(world, {2400, 1600, 5800, 6200}, 400, 0.4f);
    sim::add_face(world, {6200, 300, 7900, 2400}, 1200);
    return world;
}

sim::scene document() {
    sim::scene world{.background = {sim::grey(0.8f), 150, 0}};
    sim::add_tiles(world, {1600, 2400, 6600, 5800}, 11, 1,
                   {{sim::grey(0.03f), 150, 8}, {sim::grey(0.8f), 150, 1}});
    return world;
}

}  // namespace

// The initialiser compiles only if it lists exactly `module_count` variants. After the four
// complete modules come one with a default-constructed tuning and no calibration memory, one
// without a characterisation, and one with no data at all. `at` throws for a number past the end,
// so `itinerary::variant` reduces its byte first.
const module_variant& module_number(size_t number) {
    static const std::array<module_variant, module_count> variants = [] {
        const sim::camera_module standard = sim::standard_module();
        return std::array{fully_tuned(),
                          alternative(),
                          first_versions(),
                          module_variant{{}, standard},
                          module_variant{{}, {.tuning = sim::tuning{}, .cmc = standard.cmc}},
                          module_variant{{}, {.tuning = standard.tuning, .nvm = standard.nvm}},
                          module_variant{}};
    }();
    return variants.at(number);
}

// `wall`, like a value outside the enumeration, falls to the default: a plain background 300 mm
// away.
sim::scene scene_of(subject kind) {
    switch (kind) {
        case subject::colorful:
            return sim::colorful_scene();
        case subject::portrait:
            return with_faces(sim::colorful_scene());
        case subject::backlit:
            return sim::backlit_scene();
        case subject::landscape:
            return {.lux = 40000,
                    .background = {sim::foliage, 10000},
                    .patches = {{{0, 0, oq_coordinate_extent, 3000}, {sim::sky_blue, 10000, 0}}}};
        case subject::document:
            return document();
        default:
            return {.background = {.distance_mm = 300}};
    }
}

}  // namespace fuzz
