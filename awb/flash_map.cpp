// The colour of the flash itself, from the characterisation.
#include <algorithm>

#include "awb/flash.h"
#include "fsa/flash_ratios.h"

namespace zeq {
namespace {

constexpr size_t region_corners = 4;

// Taking and building both go through this cap, so they agree on the number of entries however
// large the stored count is.
std::span<const oq_cmc_flash_emitter> emitters_of(const oq_cmc_data* cmc) {
    const oq_cmc_flash_emitters* const section = cmc != nullptr ? cmc->flash_emitters : nullptr;
    if (section == nullptr || section->emitters == nullptr) return {};
    return {section->emitters, std::min<size_t>(section->count, oq_zeq_max_flashes)};
}

// Null when it is unusable, or when the emitters tell more.
const oq_cmc_flash_chromaticity* single_flash_of(const oq_cmc_data* cmc) {
    if (cmc == nullptr || !emitters_of(cmc).empty()) return nullptr;
    const oq_cmc_flash_chromaticity* const flash = cmc->flash_chromaticity;
    const bool usable =
        flash != nullptr && flash->points != nullptr && flash->point_count >= region_corners;
    return usable ? flash : nullptr;
}

// The destination sets the length, so `stored` must hold at least as many entries as `points`.
void convert_points(const oq_cmc_chromaticity* stored, std::span<polygon_point> points) {
    std::ranges::transform(std::span(stored, points.size()), points.begin(), from_q10);
}

}  // namespace

// Only reserves room and leaves the region null. awb_build_flash fills it in and must be given the
// same characterisation, because it indexes the entries by the emitters found there.
awb_flash awb_take_flash(block_carver& block, const oq_cmc_data* cmc) {
    awb_flash flash;
    const std::span<const oq_cmc_flash_emitter> emitters = emitters_of(cmc);
    flash.flash_map = block.take<awb_flash_map_entry>(emitters.size());
    for (size_t i = 0; i < emitters.size(); ++i) {
        const std::span<polygon_point> points = block.take<polygon_point>(emitters[i].point_count);
        // The points are taken for each emitter even if the map came back with fewer entries; only
        // the storing depends on the entry being there.
        if (i < flash.flash_map.size()) flash.flash_map[i].points = points;
    }
    const oq_cmc_flash_chromaticity* const single = single_flash_of(cmc);
    const size_t outline_points = single != nullptr ? single->point_count : 0;
    flash.outline = block.take<polygon_point>(outline_points);
    // One storage serves both kinds of flash. An outline of 6 points needs room for 6, while mixed
    // emitters need the 4 corners of their region, also when there is no outline at all.
    flash.polygon_storage = take_convex_polygon(block, std::max(outline_points, region_corners),
                                                with_edges::yes, hull_mode::full);
    return flash;
}

// Keeps a pointer obtained for `polygon_storage`, so the flash must already be where it will stay.
void awb_build_flash(awb_flash& flash, const oq_cmc_data* cmc) {
    if (const oq_cmc_flash_chromaticity* single = single_flash_of(cmc)) {
        convert_points(single->points, flash.outline);
        flash.flash_polygon = create_convex_polygon(flash.outline, with_edges::yes,
                                                    &flash.polygon_storage, hull_mode::full);
        const polygon_point white = from_q10(single->white_point);
        // A stored white that cannot belong to a light is dropped, and the neutral default
        // remains.
        if (is_white_of_a_light(white)) flash.flash_white_point = white;
        return;
    }
    const std::span<const oq_cmc_flash_emitter> emitters = emitters_of(cmc);
    for (size_t i = 0; i < emitters.size(); ++i) {
        awb_flash_map_entry& entry = flash.flash_map[i];
        entry.first_point = from_q10(emitters[i].first_point);
        entry.second_point = from_q10(emitters[i].second_point);
        convert_points(emitters[i].points, entry.points);
        entry.extremes = get_polygon_extrama_points(entry.points);
    }
    awb_update_flash_white_map(flash, nullptr);
}

void awb_update_flash_white_map(awb_flash& flash, const fsa_frame* frame) {
    // A flash described by an outline has no entries, so what awb_build_flash found for it stays
    // untouched.
    if (flash.flash_map.empty()) return;
    const fsa_flash_ratios ratios = fsa_calculate_flash_ratios(fsa_get_nonflash_frame(frame));
    // A mean weighted by the ratios. Dividing by their total means that they need not add up to 1:
    // ratios 3 and 1 with x of 0.4 and 0.6 give (1.2 + 0.6) / 4 = 0.45.
    const auto mixed = [&](auto point_of) {
        polygon_point sum;
        float total = 0;
        for (size_t i = 0; i < flash.flash_map.size(); ++i) {
            sum = sum + ratios[i] * point_of(flash.flash_map[i]);
            total += ratios[i];
        }
        return sum / total;
    };
    const auto corner = [&](polygon_point polygon_extremes::*extreme) {
        return mixed([&](const awb_flash_map_entry& entry) { return entry.extremes.*extreme; });
    };

    // The ratios rest on a white balance that the caller handed back, which may be anything, and
    // the emitters' colours on a characterisation that may be damaged.
    const polygon_point white =
        mixed([](const awb_flash_map_entry& entry) { return entry.first_point; });
    // Tested before either field is written, so a rejected mix leaves the previous white and
    // region together.
    if (!is_white_of_a_light(white)) return;
    flash.flash_white_point = white;
    // Each corner mixes the same extreme of the emitters. Going from top to right, bottom and left
    // keeps the outline in order round the region.
    const std::array<polygon_point, region_corners> corners{
        corner(&polygon_extremes::max_y), corner(&polygon_extremes::max_x),
        corner(&polygon_extremes::min_y), corner(&polygon_extremes::min_x)};
    flash.flash_polygon = create_polygon(corners, with_edges::yes, &flash.polygon_storage);
}

}  // namespace zeq
