#include "frame/config/white_calibration.h"

#include <algorithm>
#include <cmath>

#include "util/color.h"
#include "util/numeric.h"

namespace zeq {
namespace {

constexpr u16 calibrated_revision = 3;
constexpr i32 flash_cct = 5500;
constexpr size_t max_measured_lights = 255;

// Two lights are the same one within this distance in the CIE 1931 diagram.
constexpr float same_light_distance = 0.005f;

// A measurement outside the first pair is taken for a fault; a correction stays within the second.
constexpr float min_plausible_ratio = 0.7f;
constexpr float max_plausible_ratio = 1.5f;
constexpr float min_correction = 0.8f;
constexpr float max_correction = 1.35f;

// This module's r/g and b/g over the reference module's.
struct color_ratios {
    float red = 1;
    float blue = 1;
};

// The lights that both modules were measured under.
struct matched_lights {
    std::array<i32, max_measured_lights> ccts{};  // ascending
    std::array<color_ratios, max_measured_lights> ratios{};
    std::array<const oq_cmc_light_source*, max_measured_lights> used_references{};  // in any order
    size_t count = 0;
};

// One measurement above the black level.
struct channel_levels {
    i32 gr;
    i32 r;
    i32 b;
    i32 gb;
};

bool can_calibrate(const trec_tuning& tuning, const oq_cmc_data& cmc) {
    // Without maps to correct, the flash white point is left as characterised too.
    const bool asked_for = tuning.awb_tables_taken && !tuning.awb_restriction_maps.empty() &&
                           tuning.awb_fixed->tuning_revision == calibrated_revision;
    const bool has_references =
        cmc.light_sources != nullptr && cmc.light_sources->reference_count != 0;
    const bool has_black_level = cmc.black_level != nullptr && cmc.black_level->entry_count != 0;
    return asked_for && has_references && has_black_level && cmc.general != nullptr &&
           cmc.nvm_color_order != nullptr;
}

bayer_positions positions_or_default(oq_zeq_color_order order) {
    return positions_in(order).value_or(*positions_in(oq_zeq_color_order_swap_pairs));
}

channel_levels levels_of(const oq_nvm_light_source& light, const oq_cmc_data& cmc) {
    const bayer_positions measured = positions_or_default(cmc.nvm_color_order->order);
    const bayer_positions sensor = positions_or_default(cmc.general->sensor_color_order);
    const auto level = [&](size_t bayer_positions::*channel) {
        const i32 black = cmc.black_level->entries[0].level[sensor.*channel] >> 8;
        return light.channel_average[measured.*channel] - black;
    };
    return {level(&bayer_positions::gr), level(&bayer_positions::r), level(&bayer_positions::b),
            level(&bayer_positions::gb)};
}

bool is_above_black(const channel_levels& levels) {
    return std::min({levels.gr, levels.r, levels.b, levels.gb}) > 0;
}

color_ratios ratios_to(const oq_cmc_light_source& reference, const channel_levels& levels) {
    const float greens = to_float(levels.gr + levels.gb);
    const color_ratios ratios{to_float(levels.r) * 2 / greens / from_fixed<10>(reference.r_per_g),
                              to_float(levels.b) * 2 / greens / from_fixed<10>(reference.b_per_g)};
    const bool plausible = std::min(ratios.red, ratios.blue) >= min_plausible_ratio &&
                           std::max(ratios.red, ratios.blue) <= max_plausible_ratio;
    return plausible ? ratios : color_ratios{};
}

float chromaticity_of_code(u8 code) {
    return to_float(code / 255.0 * 0.22 + 0.27);
}

// The nearest reference light that is not matched yet; null when none is near enough.
const oq_cmc_light_source* find_reference(const oq_cmc_light_sources& lights,
                                          const matched_lights& matched, float x, float y) {
    const auto used = std::span(matched.used_references).first(matched.count);
    const oq_cmc_light_source* nearest = nullptr;
    float nearest_distance = same_light_distance;
    for (const oq_cmc_light_source& reference :
         std::span(lights.reference, lights.reference_count)) {
        const float dx = from_fixed<16>(reference.cie_x) - x;
        const float dy = from_fixed<16>(reference.cie_y) - y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance < nearest_distance && std::ranges::find(used, &reference) == used.end()) {
            nearest = &reference;
            nearest_distance = distance;
        }
    }
    return nearest;
}

void insert(matched_lights& matched, i32 cct, color_ratios ratios,
            const oq_cmc_light_source* reference) {
    matched.used_references[matched.count] = reference;
    size_t place = matched.count++;
    for (; place > 0 && matched.ccts[place - 1] >= cct; --place) {
        matched.ccts[place] = matched.ccts[place - 1];
        matched.ratios[place] = matched.ratios[place - 1];
    }
    matched.ccts[place] = cct;
    matched.ratios[place] = ratios;
}

// None at all when any measurement is not above black: the memory cannot be trusted then.
matched_lights match_lights(const oq_cmc_data& cmc, const oq_nvm_data& nvm) {
    matched_lights matched;
    for (const oq_nvm_light_source& light : std::span(nvm.light_sources, nvm.light_source_count)) {
        const channel_levels levels = levels_of(light, cmc);
        if (!is_above_black(levels)) return {};
        const float x = chromaticity_of_code(light.cie_x_code);
        const float y = chromaticity_of_code(light.cie_y_code);
        if (const oq_cmc_light_source* reference =
                find_reference(*cmc.light_sources, matched, x, y)) {
            insert(matched, xy_to_cct(x, y), ratios_to(*reference, levels), reference);
        }
    }
    return matched;
}

// The correction for one colour temperature, from the matched lights on either side of it.
struct correction {
    color_ratios lower;
    color_ratios upper;
    u32 red_q10;
    u32 blue_q10;
};

correction correction_at(const matched_lights& matched, i32 cct) {
    const interpolation_info around =
        find_interpolation(std::span(matched.ccts).first(matched.count), cct);
    const color_ratios lower = matched.ratios[wrap_to<size_t>(around.lower_index)];
    const color_ratios upper = matched.ratios[wrap_to<size_t>(around.upper_index)];
    const auto blend_q10 = [&](float from, float to) {
        const float ratio = around.lower_weight * from + around.upper_weight * to;
        return trunc_to<u32>(std::clamp(ratio, min_correction, max_correction) * 1024);
    };
    return {lower, upper, blend_q10(lower.red, upper.red), blend_q10(lower.blue, upper.blue)};
}

void apply(const correction& by, oq_cmc_chromaticity& point) {
    point.r_per_g = wrap_to<u16>((point.r_per_g * by.red_q10) >> 10);
    point.b_per_g = wrap_to<u16>((point.b_per_g * by.blue_q10) >> 10);
}

void calibrate_flash(oq_cmc_flash_chromaticity& flash, const matched_lights& matched,
                     oq_mkn_handle mkn) {
    const correction by = correction_at(matched, flash_cct);
    add_note(mkn, note::flash_calibration_ratios,
             std::array{by.lower.red, by.lower.blue, by.upper.red, by.upper.blue});
    apply(by, flash.white_point);
    for (oq_cmc_chromaticity& point : std::span(flash.points, flash.point_count)) apply(by, point);
}

}  // namespace

void calibrate_white_points(trec_tuning& tuning, oq_cmc_data& cmc, const oq_nvm_data& nvm,
                            oq_mkn_handle mkn) {
    if (!can_calibrate(tuning, cmc)) return;
    const matched_lights matched = match_lights(cmc, nvm);
    if (matched.count == 0) return;

    for (const trec_awb_map_group& group : tuning.awb_restriction_maps) {
        for (trec_awb_map_item& item : group.items) {
            const correction by = correction_at(matched, item.cct);
            for (oq_cmc_chromaticity* vertex : item.vertices()) apply(by, *vertex);
        }
    }
    add_white_map_note(mkn, note::white_map_corrected, tuning);

    oq_cmc_flash_chromaticity* const flash = cmc.flash_chromaticity;
    if (flash != nullptr && flash->points != nullptr) calibrate_flash(*flash, matched, mkn);
}

void add_white_map_note(oq_mkn_handle mkn, note id, const trec_tuning& tuning) {
    constexpr size_t values_per_item = 13;
    static_assert(sizeof(trec_awb_map_item) == values_per_item * sizeof(u16));
    if (tuning.awb_restriction_maps.empty()) return;
    const std::span<const trec_awb_map_item> items = tuning.awb_restriction_maps[0].items;
    add_note(mkn, id,
             std::span(reinterpret_cast<const u16*>(items.data()), items.size() * values_per_item));
}

}  // namespace zeq
