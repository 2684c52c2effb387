// A copy is one block. Each function here runs twice: while the block is being sized it only takes
// its room and returns null.
#include <oq_cmc_parser.h>

#include <algorithm>
#include <cstring>

#include "base/block.h"
#include "base/lsc_tables.h"

using namespace zeq;

namespace {

template <class T>
T* copy_items(block_carver& block, const T* items, u64 count) {
    if (items == nullptr || count == 0) return nullptr;
    const std::span<T> copy = block.take<T>(count);
    std::copy_n(items, copy.size(), copy.begin());
    return copy.data();
}

// Points `items` at a copy of what it points at, and makes `count` true.
template <class T, class Count>
void own_items(block_carver& block, T*& items, Count& count) {
    if (items == nullptr) count = 0;
    items = copy_items<std::remove_const_t<T>>(block, items, count);
}

// The same for items with arrays of their own, which `own_arrays(item)` takes.
template <class T, class OwnArrays>
void own_nested_items(block_carver& block, const T*& items, u16& count, OwnArrays own_arrays) {
    if (items == nullptr) count = 0;
    T* const copy = copy_items(block, items, count);
    for (u16 i = 0; i < count; ++i) {
        T item = items[i];
        own_arrays(item);
        if (copy != nullptr) copy[i] = item;
    }
    items = copy;
}

void own_arrays(block_carver& block, oq_cmc_black_level& section) {
    own_items(block, section.entries, section.entry_count);
}

void own_arrays(block_carver& block, oq_cmc_apertures& section) {
    own_items(block, section.f_number_x100, section.count);
}

void own_arrays(block_carver& block, oq_cmc_lsc_reference& section) {
    const u64 gain_count = lsc_gain_count(section.width, section.height);
    own_nested_items(block, section.tables, section.table_count,
                     [&](oq_cmc_lsc_reference_table& table) {
                         table.gains = copy_items(block, table.gains, gain_count);
                     });
}

void own_arrays(block_carver& block, oq_cmc_light_sources& section) {
    section.entries = copy_items(block, section.entries, section.count);
    section.edge_to = copy_items(block, section.edge_to, section.count);
    section.edge_from = copy_items(block, section.edge_from, section.count);
    own_items(block, section.reference, section.reference_count);
}

void own_arrays(block_carver& block, oq_cmc_flash_chromaticity& section) {
    own_items(block, section.points, section.point_count);
}

void own_arrays(block_carver& block, oq_cmc_flash_emitters& section) {
    own_nested_items(block, section.emitters, section.count, [&](oq_cmc_flash_emitter& emitter) {
        own_items(block, emitter.points, emitter.point_count);
    });
}

void own_arrays(block_carver& block, oq_cmc_color_matrices& section) {
    own_items(block, section.entries, section.count);
}

void own_arrays(block_carver& block, oq_cmc_analog_gain& section) {
    own_items(block, section.ranges, section.range_count);
    own_items(block, section.pairs, section.pair_count);
}

template <class Section>
Section* copy_section(block_carver& block, const Section* source) {
    if (source == nullptr) return nullptr;
    Section section = *source;
    if constexpr (requires { own_arrays(block, section); }) own_arrays(block, section);
    return copy_items(block, &section, 1);
}

void copy_lens_shading(block_carver& block, const oq_cmc_data& source, oq_cmc_data& copy) {
    const oq_zeq_lsc_tables& tables = source.lsc_sections;
    if (tables.grid_info == nullptr) return;
    oq_zeq_lsc_grid_info grid = *tables.grid_info;
    if (tables.table_heads == nullptr || tables.tables == nullptr) grid.table_count = 0;

    copy.lsc_chromaticities = copy_items(block, source.lsc_chromaticities, grid.table_count);
    copy.lsc_sections =
        take_lsc_tables(block, grid.table_count, lsc_gain_count(grid.width, grid.height));
    if (copy.lsc_sections.grid_info == nullptr) return;
    *copy.lsc_sections.grid_info = grid;
    for (size_t table = 0; table < grid.table_count; ++table) {
        lsc_head(copy.lsc_sections, table) = lsc_head(tables, table);
        std::ranges::copy(lsc_gains(tables, table), lsc_gains(copy.lsc_sections, table).begin());
    }
}

}  // namespace

oq_cmc_data* oq_cmc_deep_copy(const oq_cmc_data* cmc) {
    if (cmc == nullptr) return nullptr;
    const size_t text_size = cmc->module_text != nullptr ? std::strlen(cmc->module_text) + 1 : 0;
    return block_create<oq_cmc_data>([&](oq_cmc_data& copy, block_carver& block) {
        copy.general = copy_section(block, cmc->general);
        copy.module_text = copy_items(block, cmc->module_text, text_size);
        copy.black_level = copy_section(block, cmc->black_level);
        copy.sensitivity = copy_section(block, cmc->sensitivity);
        copy.optomechanics = copy_section(block, cmc->optomechanics);
        copy.apertures = copy_section(block, cmc->apertures);
        copy_lens_shading(block, *cmc, copy);
        copy.lsc_reference = copy_section(block, cmc->lsc_reference);
        copy.lsc_method = copy_section(block, cmc->lsc_method);
        copy.nvm_color_order = copy_section(block, cmc->nvm_color_order);
        copy.light_sources = copy_section(block, cmc->light_sources);
        copy.flash_chromaticity = copy_section(block, cmc->flash_chromaticity);
        copy.flash_emitters = copy_section(block, cmc->flash_emitters);
        copy.color_matrices = copy_section(block, cmc->color_matrices);
        copy.analog_gain = copy_section(block, cmc->analog_gain);
        copy.digital_gain = copy_section(block, cmc->digital_gain);
        copy.sensor_limits = copy_section(block, cmc->sensor_limits);
    });
}

void oq_cmc_parser_deinit(oq_cmc_data* copy) {
    block_destroy(copy);
}
