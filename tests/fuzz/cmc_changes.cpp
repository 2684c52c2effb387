/*
 * Applies random edits to a characterisation, directed by the input. `change_characterisation`
 * repeats the top `change`, which picks a section, and overload resolution then leads through
 * optionals and lists down to a single record. The single edits may leave lists that belong
 * together at different lengths, so `restore_counts` has to run after the last of them. Shading
 * tables carry their grid size in their layout and are therefore rebuilt whole when that size
 * changes.
 */
#include "tests/fuzz/cmc_changes.h"

#include "base/lsc_tables.h"

namespace fuzz {
namespace {

// An exclusive bound: lists and table counts drawn with it reach 39 at most.
constexpr size_t max_items = 40;
// Also exclusive, so a grid side lies between 0 and 23, and a grid without cells is possible.
constexpr size_t max_grid_side = 24;

// Each `change` makes one change to its kind of record.

void change(choices& input, u16& number) {
    input.vary(number);
}

void change(choices& input, oq_cmc_general& general) {
    input.vary_one(general.array_width, general.array_height, general.sensor_color_order);
}

void change(choices& input, std::string& text) {
    // Just the length varies, from 0 to 255, because it is drawn as one byte.
    text.assign(input.raw<u8>(), 'x');
}

void change(choices& input, oq_cmc_black_level_entry& entry) {
    // Exposure and gain share one branch and the levels have the other, so one call leaves one of
    // the two groups as it was.
    input.one_of([&] { input.vary_one(entry.exposure_time_us, entry.analog_gain_q16); },
                 [&] { input.vary_some(entry.level); });
}

void change(choices& input, oq_cmc_sensitivity& sensitivity) {
    input.vary(sensitivity.base_iso);
}

void change(choices& input, oq_cmc_optomechanics& lens) {
    input.vary_one(lens.actuator_kind, lens.focal_length, lens.lens_offset_horz_to_down,
                   lens.lens_offset_up_to_horz, lens.range_inf_to_85mm, lens.range_inf_to_100mm,
                   lens.range_inf_to_300mm, lens.range_inf_to_500mm, lens.range_inf_to_950mm,
                   lens.range_inf_to_1200mm, lens.range_inf_to_hyperfocal, lens.ref_travel_1,
                   lens.ref_travel_2, lens.end_travel, lens.ref_position_1, lens.ref_position_2,
                   lens.lens_range_upper_limit, lens.lens_range_lower_limit,
                   lens.lens_movement_time, lens.nd_transmission, lens.aperture_count);
}

void change(choices& input, oq_cmc_chromaticity& point) {
    input.vary_one(point.r_per_g, point.b_per_g);
}

void change(choices& input, oq_cmc_lsc_method& method) {
    input.vary(method.method);
}

void change(choices& input, oq_cmc_nvm_color_order& color_order) {
    input.vary(color_order.order);
}

void change(choices& input, oq_cmc_light_source& light) {
    input.vary_one(light.cie_x, light.cie_y, light.r_per_g, light.b_per_g);
}

void change(choices& input, oq_cmc_color_matrix& entry) {
    input.one_of([&] { input.vary_one(entry.r_per_g, entry.b_per_g, entry.x, entry.y); },
                 [&] { input.vary_some(entry.matrix_q16); },
                 [&] { input.vary_some(entry.second_matrix_q16); });
}

void change(choices& input, oq_cmc_analog_gain_range& range) {
    input.vary_one(range.gain_min_q16, range.gain_max_q16, range.code_min, range.code_max,
                   range.code_step);
}

void change(choices& input, oq_cmc_analog_gain_pair& pair) {
    input.vary_one(pair.gain_q16, pair.code);
}

void change(choices& input, oq_cmc_digital_gain& gain) {
    input.vary_one(gain.unity_code, gain.code_max);
}

void change(choices& input, oq_cmc_sensor_limits& limits) {
    input.vary_one(limits.max_coarse_lines, limits.max_line_length);
}

void change(choices& input, oq_zeq_lsc_table_head& head) {
    input.vary_one(head.light_source_type, head.cie_x, head.cie_y);
}

// Clearing the gains is a case of its own because an empty list counts as absent: `restore_counts`
// leaves it empty, whereas a list of the wrong length is fitted to the grid again.
void change(choices& input, sim::lsc_reference_table& table) {
    input.one_of([&] { input.vary(table.calibration_source); }, [&] { change(input, table.head); },
                 [&] { input.vary_some(table.gains); }, [&] { table.gains.clear(); });
}

// These are declared ahead of the templates because argument-dependent lookup does not reach into
// an unnamed namespace. A template below sees just the overloads that stand before it.
void change(choices& input, sim::lsc_table_set& set);
void change(choices& input, sim::lsc_reference_section& reference);
void change(choices& input, sim::light_source_section& lights);
void change(choices& input, sim::flash_color& flash);
void change(choices& input, sim::analog_gain_section& gain);

template <class Item>
void change(choices& input, std::vector<Item>& items) {
    // A draw of 0 out of 3 changes the length, otherwise some items change in place. The flag
    // selects between lengths up to 39 and lengths up to 3, which keeps empty and very short lists
    // frequent.
    if (input.below(3) == 0) {
        resize_cyclically(items, input.below(input.flag() ? max_items : 4));
    } else {
        input.change_some(items, [&](Item& item) { change(input, item); });
    }
}

template <class Section>
void change(choices& input, std::optional<Section>& section) {
    // A draw of 0 out of 8 drops the section. Otherwise an absent section is created first and
    // changed at once, so a section dropped by one change can come back with a later one.
    if (input.below(8) == 0) {
        section.reset();
    } else {
        change(input, section ? *section : section.emplace());
    }
}

template <class... Part>
void change_one(choices& input, Part&... parts) {
    // The pack expands to one callable per part, and `one_of` chooses among them. The parts may
    // differ in type, since each callable resolves its own overload.
    input.one_of([&] { change(input, parts); }...);
}

// Leaves the width and height alone, because new ones would shift the heads and gains inside
// `items`. `change_shading_grid` deals with those.
void change(choices& input, sim::lsc_table_set& set) {
    oq_zeq_lsc_grid_info& grid = set.grid_info;
    const auto change_head = [&] {
        // Without tables there is no head to point at and no index to draw, so this case then
        // changes nothing.
        if (grid.table_count > 0)
            change(input, zeq::lsc_head(set.view(), input.below(grid.table_count)));
    };
    input.one_of([&] { input.vary_one(grid.version, grid.mode); },
                 [&] { grid.table_count = zeq::wrap_to<u16>(input.below(max_items)); },
                 [&] { input.vary_some(set.items); }, change_head);
    // Runs after whichever case was taken, since a new table count alone would leave `items` too
    // short or too long. With a count of 0 the array becomes empty.
    resize_cyclically(set.items, grid.table_count * zeq::lsc_item_words(grid));
}

void change(choices& input, sim::lsc_reference_section& reference) {
    // Width and height stay as they are here, and lists of gains that no longer match them are
    // fitted in `restore_counts`.
    change(input, reference.tables);
}

void change(choices& input, sim::light_source_section& lights) {
    // `entries` and the two edge lists change independently, so their lengths may differ until
    // `restore_counts` evens them out.
    change_one(input, lights.entries, lights.edge_to, lights.edge_from, lights.reference);
}

void change(choices& input, sim::flash_color& flash) {
    change_one(input, flash.white_point, flash.points);
}

void change(choices& input, sim::analog_gain_section& gain) {
    change_one(input, gain.ranges, gain.pairs);
}

// Of the tables, of the reference tables, or of both.
void change_shading_grid(choices& input, sim::characterisation& cmc) {
    const auto width = zeq::wrap_to<u16>(input.below(max_grid_side));
    const auto height = zeq::wrap_to<u16>(input.below(max_grid_side));
    // Of the values 0 to 7, 0 spares the reference tables, 1 spares the tables, and 2 to 7 change
    // both to the same width and height.
    const u32 spared = input.below(8);
    if (cmc.lsc_reference && spared != 0) {
        cmc.lsc_reference->width = width;
        cmc.lsc_reference->height = height;
    }
    if (!cmc.lsc_sections || spared == 1) return;
    // A full copy, because `emplace` on the next line destroys the set from which the heads and
    // gains are still to be read.
    const sim::lsc_table_set old = *cmc.lsc_sections;
    sim::lsc_table_set& set = cmc.lsc_sections.emplace();
    // The table count starts at 0 and the tables are added again one by one below. Version and
    // mode carry over from the old set.
    set.grid_info = {{}, old.grid_info.version, {}, old.grid_info.mode, 0, width, height};
    for (size_t table = 0; table < old.grid_info.table_count; ++table) {
        std::vector<u16> gains(old.gains(table).begin(), old.gains(table).end());
        // The gains are refitted table by table. Resizing the whole array at once would let gains
        // of one table slide into the head of the next.
        resize_cyclically(gains, zeq::lsc_gain_count(width, height));
        set.add(zeq::lsc_head(old.view(), table), gains);
    }
}

// Sizes the arrays whose count stands elsewhere, unless they are absent.
void restore_counts(sim::characterisation& cmc) {
    const auto fit = [](auto& items, size_t count) {
        if (!items.empty()) resize_cyclically(items, count);
    };
    // With 3 tables and 5 chromaticities, 2 are dropped. Without a set of tables the count is 0,
    // which empties the list.
    fit(cmc.lsc_chromaticities, cmc.lsc_sections ? cmc.lsc_sections->grid_info.table_count : 0);
    if (auto& lights = cmc.light_sources) {
        // Both edge lists take their length from `entries`, whichever of the three was changed
        // last.
        fit(lights->edge_to, lights->entries.size());
        fit(lights->edge_from, lights->entries.size());
    }
    if (auto& reference = cmc.lsc_reference) {
        for (sim::lsc_reference_table& table : reference->tables) {
            // The size is that of the reference section itself, which can differ from the size of
            // the main tables.
            fit(table.gains, zeq::lsc_gain_count(reference->width, reference->height));
        }
    }
}

void change(choices& input, sim::characterisation& cmc) {
    const auto change_any = [&] {
        change_one(input, cmc.general, cmc.module_text, cmc.black_level, cmc.sensitivity,
                   cmc.apertures, cmc.lsc_chromaticities, cmc.lsc_reference, cmc.lsc_method,
                   cmc.nvm_color_order, cmc.flash_chromaticity, cmc.flash_emitters,
                   cmc.color_matrices, cmc.analog_gain, cmc.digital_gain, cmc.sensor_limits);
    };
    // These three sections have a branch of their own beside the one for the other fifteen, so
    // they come up more often than in a single draw among eighteen.
    const auto change_large = [&] {
        change_one(input, cmc.optomechanics, cmc.lsc_sections, cmc.light_sources);
    };
    // A new grid rebuilds whole tables, and it is taken for one value out of 32.
    if (input.below(32) == 0) {
        change_shading_grid(input, cmc);
    } else {
        input.one_of(change_any, change_large);
    }
}

}  // namespace

void change_characterisation(choices& input, sim::characterisation& cmc) {
    constexpr int max_changes = 64;
    // The cap bounds the work for a long input. An exhausted input ends the loop early, and an
    // empty one may make no change at all.
    for (int i = 0; i < max_changes && !input.exhausted(); ++i) change(input, cmc);
    // Done once at the end, because a later change could undo an earlier fit, for instance by
    // shortening `entries` after the edge lists were fitted.
    restore_counts(cmc);
}

}  // namespace fuzz
