/*
 * Turns a module's description into the forms that the library is created from. Tuning and
 * calibration memory become bytes. The characterisation is first laid out as a temporary web of
 * records that borrow from the description, and a deep copy of that web is what the caller
 * receives. Throughout, a section that is absent becomes a null pointer, while one that is present
 * but has no elements remains a record with a count of 0.
 */
#include "sim/module.h"

namespace sim {
namespace {

template <class Section>
const Section* pointer_to(const std::optional<Section>& section) {
    // The result points into the optional itself, so the argument must be a variable that outlives
    // the use, not a temporary.
    return section ? &*section : nullptr;
}

// A section that is a count and an array.
template <class Section, class Element>
std::optional<Section> counted(const std::optional<std::vector<Element>>& elements) {
    // Only a missing vector gives no section; an empty one still gives a section.
    if (!elements) return std::nullopt;
    return Section{count_of(*elements), data_or_null(*elements)};
}

// The sections of `oq_cmc_data` that point into a `characterisation`.
struct linked_sections {
    // Owns the records that `lsc_reference` points at; their gains stay in the `characterisation`.
    std::vector<oq_cmc_lsc_reference_table> reference_tables;
    std::optional<oq_cmc_lsc_reference> lsc_reference;
    std::optional<oq_cmc_light_sources> light_sources;
    std::vector<oq_cmc_chromaticity> flash_points;
    std::optional<oq_cmc_flash_chromaticity> flash_chromaticity;
    std::optional<std::vector<oq_cmc_flash_emitter>> emitters;
    std::optional<oq_cmc_analog_gain> analog_gain;

    // `sections` has to outlive this object, which keeps pointers into it. A copy of this object
    // would still point into the vectors of the one it was made from, so it is built once and used
    // in place.
    explicit linked_sections(const characterisation& sections) {
        if (const auto& reference = sections.lsc_reference) {
            for (const lsc_reference_table& table : reference->tables) {
                reference_tables.push_back(
                    {table.calibration_source, table.head, data_or_null(table.gains)});
            }
            // Taken only after the loop, because adding a table may move the vector's storage and
            // leave an earlier pointer dangling.
            lsc_reference = {count_of(reference_tables), reference->width, reference->height,
                             data_or_null(reference_tables)};
        }
        if (const auto& lights = sections.light_sources) {
            // The counts are those of the entries and of the reference; the two edge arrays are
            // passed without a length.
            light_sources = {count_of(lights->entries),       count_of(lights->reference),
                             data_or_null(lights->entries),   data_or_null(lights->edge_to),
                             data_or_null(lights->edge_from), data_or_null(lights->reference)};
        }
        if (const auto& flash = sections.flash_chromaticity) {
            // The points are copied here first, so the record refers to this object's vector and
            // not to the description's.
            flash_points = flash->points;
            flash_chromaticity = {flash->white_point, count_of(flash_points), flash_points.data()};
        }
        if (sections.flash_emitters) {
            // Created before the loop, so that a present but empty list of emitters still becomes
            // a section.
            std::vector<oq_cmc_flash_emitter>& linked = emitters.emplace();
            for (const flash_color& emitter : *sections.flash_emitters) {
                // The emitter's one white point fills both of the record's leading fields.
                linked.push_back({emitter.white_point, emitter.white_point,
                                  count_of(emitter.points), data_or_null(emitter.points)});
            }
        }
        if (const auto& gain = sections.analog_gain) {
            analog_gain = {count_of(gain->ranges), count_of(gain->pairs),
                           data_or_null(gain->ranges), data_or_null(gain->pairs)};
        }
    }
};

}  // namespace

parsed_cmc encode(const characterisation& sections) {
    // This and the locals below hold the records that `view` points at, so they must live until
    // the deep copy is done.
    linked_sections linked(sections);
    const auto black_level = counted<oq_cmc_black_level>(sections.black_level);
    const auto apertures = counted<oq_cmc_apertures>(sections.apertures);
    // Counts the linked records, not `sections.flash_emitters`, whose elements own their points
    // and have another layout.
    const auto emitters = counted<oq_cmc_flash_emitters>(linked.emitters);
    const auto matrices = counted<oq_cmc_color_matrices>(sections.color_matrices);
    const oq_cmc_data view{
        .general = pointer_to(sections.general),
        .module_text = sections.module_text ? sections.module_text->c_str() : nullptr,
        .black_level = pointer_to(black_level),
        .sensitivity = pointer_to(sections.sensitivity),
        .optomechanics = pointer_to(sections.optomechanics),
        .apertures = pointer_to(apertures),
        .lsc_sections = sections.lsc_sections ? sections.lsc_sections->view() : oq_zeq_lsc_tables{},
        .lsc_chromaticities = data_or_null(sections.lsc_chromaticities),
        .lsc_reference = pointer_to(linked.lsc_reference),
        .lsc_method = pointer_to(sections.lsc_method),
        .nvm_color_order = pointer_to(sections.nvm_color_order),
        .light_sources = pointer_to(linked.light_sources),
        .flash_chromaticity = linked.flash_chromaticity ? &*linked.flash_chromaticity : nullptr,
        .flash_emitters = pointer_to(emitters),
        .color_matrices = pointer_to(matrices),
        .analog_gain = pointer_to(linked.analog_gain),
        .digital_gain = pointer_to(sections.digital_gain),
        .sensor_limits = pointer_to(sections.sensor_limits)};
    // The copy no longer depends on the locals or on `sections`, so both may go once this returns.
    return parsed_cmc(oq_cmc_deep_copy(&view));
}

module_image encode(const camera_module& data) {
    // Missing tuning or memory becomes empty bytes, which `library::create_handle` passes on as a
    // null blob.
    return {data.tuning ? encode(*data.tuning) : bytes{}, data.nvm ? encode(*data.nvm) : bytes{},
            data.cmc ? encode(*data.cmc) : nullptr};
}

}  // namespace sim
