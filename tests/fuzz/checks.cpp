/*
 * Walks through what the library handed out and aborts at the first broken promise. Arrays and the
 * structures behind pointers go through `readable`, which tests the memory before anything looks
 * at the values. The check of a whole set of results skips the missing ones and passes each of the
 * others to the overload for its type. The copies of calibration memory and characterisation are
 * tested for their extents only, not for their values.
 */
#include "tests/fuzz/checks.h"

#include <sanitizer/asan_interface.h>

#include <cstdio>
#include <cstdlib>

#include "base/lsc_tables.h"

namespace fuzz {

// The text is the source of the condition, as the macro passes it. It goes to stderr first,
// because an abort ends the process at once.
void require(bool holds, const char* promise) {
    if (holds) return;
    std::fprintf(stderr, "Broken promise: %s\n", promise);
    std::abort();
}

namespace {

// Returns the items as a span once the sanitizer finds none of their bytes poisoned. A null
// pointer passes only with a count of 0 and then gives an empty span. The single read goes through
// a volatile pointer, so that the compiler can't drop it although its value is unused. The default
// count serves pointers to one structure.
template <class Item>
std::span<const Item> readable(const Item* items, size_t count = 1) {
    REQUIRE(count == 0 || items != nullptr);
    // The read is only made where it fails, for the sanitizer's report.
    if (void* bad = __asan_region_is_poisoned(const_cast<Item*>(items), count * sizeof(Item)))
        static_cast<void>(*static_cast<volatile u8*>(bad));
    return {items, count};
}

// Infinities of either sign and NaN all fail.
template <class... Float>
bool finite(Float... values) {
    return (std::isfinite(values) && ...);
}

void check(const oq_zeq_ae_results& results) {
    constexpr u8 max_weight = 15;
    // Counts are bounded before they are used as the length of an array.
    REQUIRE(results.exposure_count <= oq_zeq_max_exposures);
    for (const auto& planned : readable(results.exposures, results.exposure_count)) {
        const oq_zeq_exposure_parameters& exposure = readable(planned.exposure).front();
        readable(planned.sensor_exposure);
        // The bound is the library's maximum, not this result's count, so an index need not match
        // the position in the array.
        REQUIRE(planned.exposure_index < oq_zeq_max_exposures);
        REQUIRE(finite(exposure.analog_gain, exposure.digital_gain, exposure.aperture_fn));
        REQUIRE(finite(planned.distance_from_convergence));
    }
    REQUIRE(results.flash_count <= oq_zeq_max_flashes);
    for (const oq_zeq_flash_parameters& flash : readable(results.flashes, results.flash_count)) {
        REQUIRE(flash.status <= oq_zeq_flash_status_red_eye);
        // The power is bounded only for a flash that is not off.
        REQUIRE(flash.status == oq_zeq_flash_status_off || flash.power_percent <= 100);
    }
    if (const oq_zeq_weight_grid* grid = results.weight_grid) {
        // The width is widened first, so that the product is formed in `size_t`.
        for (const u8 weight : readable(grid->weights, size_t{grid->width} * grid->height)) {
            REQUIRE(weight <= max_weight);
        }
    }
}

void check(const oq_zeq_af_results& results) {
    REQUIRE(results.status <= oq_zeq_af_status_fail);
    REQUIRE(results.lens_action <= oq_zeq_lens_action_move);
}

void check(const oq_zeq_awb_results& results) {
    REQUIRE(finite(results.accurate_r_per_g, results.accurate_b_per_g));
    REQUIRE(finite(results.final_r_per_g, results.final_b_per_g));
    REQUIRE(finite(results.distance_from_convergence));
}

void check(const oq_zeq_pa_results& results) {
    constexpr size_t matrix_size = 9;
    const oq_zeq_color_gains& gains = readable(results.color_gains).front();
    REQUIRE(finite(gains.gr, gains.r, gains.b, gains.gb));
    REQUIRE(finite(results.saturation_factor, results.brightness_ratio));
    readable(results.black_level, zeq::bayer_channels);
    // The matrix is optional, but if present all nine elements must be finite.
    if (results.color_matrix != nullptr) {
        for (const float element : readable(results.color_matrix, matrix_size)) {
            REQUIRE(finite(element));
        }
    }
    // An update without tables is a broken promise. Tables without an update are allowed, and are
    // checked all the same.
    REQUIRE(results.lsc_updated == 0 || results.lsc_tables != nullptr);
    if (const oq_zeq_lsc_tables* tables = results.lsc_tables) {
        const oq_zeq_lsc_grid_info& grid = readable(tables->grid_info).front();
        // Comes before the gains are counted, as their number follows from this width and height.
        REQUIRE(grid.table_count == 1 && grid.width > 0 && grid.height > 0);
        readable(tables->table_heads);
        readable(tables->tables, zeq::lsc_gain_count(grid.width, grid.height));
    }
}

}  // namespace

void check(const oq_zeq_gbce_results& results) {
    for (const u16* gamma : {results.gamma_lut_0, results.gamma_lut_1, results.gamma_lut_2}) {
        // All three curves must be equal. The first is also compared with itself, which costs
        // little and keeps the loop uniform.
        REQUIRE(std::ranges::equal(readable(gamma, results.gamma_lut_size),
                                   readable(results.gamma_lut_0, results.gamma_lut_size)));
    }
    readable(results.tone_map_lut, results.tone_map_lut_size);
}

void check(const sim::results& answers) {
    // A null pointer is an answer that was not given. The fold picks the overload of `check` by
    // the type of each pointer.
    const auto check_present = [](const auto*... results) {
        ((results != nullptr ? check(readable(results).front()) : void()), ...);
    };
    check_present(answers.ae, answers.af, answers.awb, answers.pa, answers.gbce);
    // At most one scene may be set: 0 passes, while 3 has two bits and fails.
    REQUIRE(std::popcount(u32{answers.scene}) <= 1 && answers.scene <= oq_zeq_scene_barcode);
}

// Both arrays must hold the caller's number of positions, and may be null only if it is 0.
void check(const oq_zeq_af_bracket_results& results, size_t position_count) {
    readable(results.focus_distances_mm, position_count);
    readable(results.lens_positions, position_count);
}

// The extent is tested first, so that a wrong pointer or size is reported here and not from inside
// the library's own validation.
void check_container(const oq_data_blob& container) {
    readable(static_cast<const u8*>(container.data), container.size);
    REQUIRE(oq_mkn_is_valid(&container, oq_mkn_tag) != 0);
}

void check(const oq_nvm_data& nvm) {
    // A missing pair is skipped, but one that is present must have both numbers.
    for (const zeq::i16* pair : {nvm.far, nvm.near}) {
        if (pair != nullptr) readable(pair, 2);
    }
    for (const zeq::i16* end : {nvm.start, nvm.end}) {
        if (end != nullptr) readable(end);
    }
    readable(nvm.light_sources, nvm.light_source_count);
    // One size holds for every plane of every grid. Unless it is 0, no plane may be null.
    const size_t plane_size = size_t{nvm.lsc_width} * nvm.lsc_height;
    for (const oq_nvm_lsc& grid : readable(nvm.lsc, nvm.lsc_count)) {
        for (const u16* plane : grid.planes) readable(plane, plane_size);
    }
}

// Any section may be missing and is then skipped. Within a section that is present, an array may
// be null only if its count is 0, except where a null is tested for explicitly.
void check(const oq_cmc_data& cmc) {
    if (const auto* levels = cmc.black_level) readable(levels->entries, levels->entry_count);
    if (const auto* apertures = cmc.apertures) readable(apertures->f_number_x100, apertures->count);
    if (const oq_zeq_lsc_grid_info* grid = cmc.lsc_sections.grid_info) {
        // Goes from the outside in, from the array of heads to each head and then its gains, so
        // that a bad pointer shows at its own level.
        readable(cmc.lsc_sections.table_heads, grid->table_count);
        for (size_t table = 0; table < grid->table_count; ++table) {
            readable(&zeq::lsc_head(cmc.lsc_sections, table));
            const std::span<const u16> gains = zeq::lsc_gains(cmc.lsc_sections, table);
            readable(gains.data(), gains.size());
        }
    }
    if (const auto* reference = cmc.lsc_reference) {
        const u64 gain_count = zeq::lsc_gain_count(reference->width, reference->height);
        for (const auto& table : readable(reference->tables, reference->table_count)) {
            if (table.gains != nullptr) readable(table.gains, gain_count);  // null: not measured
        }
    }
    // These three share a count, and each may be missing.
    if (const auto* lights = cmc.light_sources) {
        for (const auto* entries : {lights->entries, lights->edge_to, lights->edge_from}) {
            if (entries != nullptr) readable(entries, lights->count);
        }
        readable(lights->reference, lights->reference_count);
    }
    if (const auto* flash = cmc.flash_chromaticity) readable(flash->points, flash->point_count);
    if (const auto* emitters = cmc.flash_emitters) {
        for (const auto& emitter : readable(emitters->emitters, emitters->count))
            readable(emitter.points, emitter.point_count);
    }
    if (const auto* matrices = cmc.color_matrices) readable(matrices->entries, matrices->count);
    if (const auto* gain = cmc.analog_gain) {
        readable(gain->ranges, gain->range_count);
        readable(gain->pairs, gain->pair_count);
    }
}

}  // namespace fuzz
