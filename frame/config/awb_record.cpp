// The white-balance record: fixed fields, four tables that are taken or left together, and a tail.
#include "frame/config/records.h"

namespace zeq {
namespace {

constexpr size_t min_record_size = 80;
constexpr size_t max_map_groups = 10;

// Sizes in the record. They are 64 bits wide so that a 16-bit count times a size is computed in 64
// bits and cannot overflow. A group head is the lux value and the two-byte count of its items.
constexpr u64 lux_range_size = 8;
constexpr u64 group_head_size = 6;
constexpr u64 map_item_size = 26;
constexpr u64 gamut_point_size = 4;
constexpr u64 appearance_size = 18;

struct table_counts {
    u16 lux_ranges = 0;
    u16 map_groups = 0;
    u16 gamut_points = 0;
    u16 appearances = 0;
};

// The read order is the layout of the record, and the four table counts follow directly after the
// last field.
trec_awb_fixed read_fixed(byte_reader& reader) {
    trec_awb_fixed awb{};
    read_fields(reader, awb.tuning_revision, awb.crop_left, awb.crop_top, awb.crop_right,
                awb.crop_bottom, awb.charact_weight_q8, awb.initial_cct, awb.max_saturation,
                awb.dark_level, awb.dark_level_gain_q8, awb.window_video_s_q8,
                awb.window_preview_s_q8, awb.window_other_s_q8, awb.filter_min_count,
                awb.grey_world_weight_q16, awb.white_map_margin_q8, awb.min_grey_cells,
                awb.segment_count, awb.middle_extension_q8, awb.outer_extension_q8,
                awb.spare_value_35_q8, awb.spare_value_36_q8, awb.spare_value_39_q8,
                awb.spare_value_43_q8, awb.range_window, awb.range_min_width, awb.middle_weight_q16,
                awb.outer_weight_q16, awb.level_low, awb.level_high, awb.skin_factor_b_q8,
                awb.skin_factor_a_q8);
    return awb;
}

// `reader` stands at the first table.
bool tables_fit(byte_reader reader, const table_counts& counts) {
    const u64 last_tables_size =
        counts.gamut_points * gamut_point_size + counts.appearances * appearance_size;
    const u64 size_without_items =
        counts.lux_ranges * lux_range_size + counts.map_groups * group_head_size + last_tables_size;
    // A quick refusal from the counts alone, before the groups are walked. In the example above
    // this sum is 60, as the items are not yet known.
    if (size_without_items >= reader.remaining() || counts.map_groups > max_map_groups)
        return false;

    reader.take(counts.lux_ranges * lux_range_size);
    // Each group states its own number of items, so the place of the next group is known only
    // after stepping over this one. A step past the end is caught by the failed flag below.
    for (u16 group = 0; group < counts.map_groups; ++group) {
        reader.take(sizeof(trec_awb_map_group::lux));
        reader.take(read_value<u16>(reader) * map_item_size);
    }
    return !reader.failed && round_up(reader.position + last_tables_size, trec_record::alignment) <=
                                 reader.bytes.size();
}

// False when memory is short.
bool read_tables(byte_reader& reader, const table_counts& counts, trec_tuning& tuning) {
    const auto read_point = [&](oq_cmc_chromaticity& point) {
        read_fields(reader, point.r_per_g, point.b_per_g);
    };
    const auto read_lux_range = [&](trec_awb_lux_range& range) {
        read_fields(reader, range.lux, range.min_cct, range.max_cct);
    };
    const auto read_item = [&](trec_awb_map_item& item) {
        read_fields(reader, item.cct);
        for (oq_cmc_chromaticity* vertex : item.vertices()) read_point(*vertex);
    };
    // The group callback returns nothing, so a failed item table is remembered here. Later groups
    // then create no items, and the chain stops before the gamut points.
    bool has_all_items = true;
    const auto read_group = [&](trec_awb_map_group& group) {
        read_fields(reader, group.lux);
        has_all_items =
            has_all_items && read_table(group.items, read_value<u16>(reader), read_item);
    };
    const auto read_appearance = [&](trec_awb_appearance& row) {
        read_fields(reader, row.lux_low, row.lux_high, row.cct);
        read_point(row.target);
        read_fields(reader, row.strength_low_percent, row.strength_high_percent);
    };

    return read_table(tuning.awb_table_a, counts.lux_ranges, read_lux_range) &&
           read_table(tuning.awb_restriction_maps, counts.map_groups, read_group) &&
           has_all_items && read_table(tuning.awb_table_c, counts.gamut_points, read_point) &&
           read_table(tuning.awb_table_d, counts.appearances, read_appearance);
}

std::optional<trec_awb_tail> read_tail(byte_reader& reader) {
    trec_awb_tail tail{};
    read_fields(reader, tail.flags, tail.flash_factor_a_q8, tail.flash_factor_b_q8,
                tail.support_lux_gain_q8, tail.hold_min_samples, tail.convergence_low_q8,
                tail.convergence_high_q8);
    for (trec_cct_range& range : tail.preset_ranges)
        read_fields(reader, range.min_cct, range.max_cct);
    // One test after the last field is enough, because the reader remembers a failure. A tail that
    // is cut short is dropped whole, and the tables stay taken.
    if (reader.failed) return std::nullopt;
    return tail;
}

}  // namespace

trec_outcome trec_parse_awb(trec_record& record, trec_tuning& tuning) {
    // Tested before anything is released, so a record that is too short leaves the former white
    // balance in place.
    if (record.size() < min_record_size) return trec_outcome::not_taken;
    // The old tables go first, so from here on a failure leaves no tables rather than the former
    // ones.
    trec_parse_awb_deinit(tuning);

    byte_reader& reader = record.reader;
    tuning.awb_fixed = read_fixed(reader);
    table_counts counts;
    read_fields(reader, counts.lux_ranges, counts.map_groups, counts.gamut_points,
                counts.appearances);
    // The outcome is still taken, because the fixed fields were stored; awb_tables_taken stays
    // false to tell that the tables were not.
    if (!tables_fit(reader, counts)) return trec_outcome::taken;

    if (!read_tables(reader, counts, tuning)) {
        // Some tables may be filled already; releasing them all keeps the rule that the four are
        // taken or left together.
        trec_parse_awb_deinit(tuning);
        return trec_outcome::no_memory;
    }
    tuning.awb_tables_taken = true;
    if (record.is_extended()) tuning.awb_tail = read_tail(reader);
    return trec_outcome::taken;
}

void trec_parse_awb_deinit(trec_tuning& tuning) {
    // The items go before the array of groups, since that array holds the spans through which they
    // are reached. The fixed fields are not touched.
    for (trec_awb_map_group& group : tuning.awb_restriction_maps) array_destroy(group.items);
    array_destroy(tuning.awb_table_a);
    array_destroy(tuning.awb_restriction_maps);
    array_destroy(tuning.awb_table_c);
    array_destroy(tuning.awb_table_d);
    tuning.awb_tail.reset();
    tuning.awb_tables_taken = false;
}

}  // namespace zeq
