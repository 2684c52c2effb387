// The brightness-and-contrast record: a table for normal use, then one for video.
#include <algorithm>

#include "frame/config/records.h"

namespace zeq {
namespace {

constexpr size_t head_size = 28;
constexpr size_t extension_size = 16;

trec_gbce_head read_head(byte_reader& reader) {
    trec_gbce_head head{};
    read_fields(reader, head.default_level, head.percentile_5_q16, head.percentile_4_q16,
                head.white_margin_high_q16, head.white_margin_low_q16, head.white_min_q16,
                head.percentile_0_q16, head.black_offset_q16, head.black_max_q16,
                head.white_lux_low, head.white_lux_high, head.gamma_lut_length,
                head.tone_lut_length, head.curve_count);
    return head;
}

void read_curves(byte_reader& reader, trec_gbce_table& table) {
    std::span<u16> unused = table.curve_values;
    const auto read_curve = [&](u16 length) {
        const std::span<u16> curve = unused.first(length);
        unused = unused.subspan(length);
        read_array(reader, curve);
        return curve;
    };
    for (trec_gbce_curve& pair : table.curves) {
        read_fields(reader, pair.id);
        // A damaged curve is held to the output scale, which keeps it rising where it rose.
        const std::span<u16> gamma = read_curve(table.head.gamma_lut_length);
        for (u16& level : gamma) level = std::min(level, trec_gbce_gamma_max);
        pair.gamma_curve = gamma;
        pair.tone_curve = read_curve(table.head.tone_lut_length);
    }
}

std::optional<trec_gbce_extension> read_extension(byte_reader& reader) {
    byte_reader fields{reader.take(extension_size)};
    trec_gbce_extension extension{};
    read_fields(fields, extension.contrast_ratio_low_q8, extension.contrast_ratio_high_q8,
                extension.contrast_lux_low, extension.contrast_lux_high, extension.dark_lux_low,
                extension.dark_lux_high, extension.filter_window_s_q8);
    if (fields.failed) return std::nullopt;
    return extension;
}

// Null when the table is not all there, or memory is short.
trec_gbce_table* read_gbce_table(trec_record& record) {
    byte_reader& reader = record.reader;
    if (reader.failed || reader.remaining() <= head_size) return nullptr;
    const trec_gbce_head head = read_head(reader);
    const u64 values_per_pair = u64{head.gamma_lut_length} + head.tone_lut_length;
    const u64 end = reader.position + head.curve_count * (1 + values_per_pair) * sizeof(u16);
    if (round_up(end, trec_record::alignment) > record.size()) return nullptr;

    auto* table = block_create<trec_gbce_table>([&](trec_gbce_table& state, block_carver& block) {
        state.curves = block.take<trec_gbce_curve>(head.curve_count);
        state.curve_values = block.take<u16>(head.curve_count, values_per_pair);
    });
    if (table == nullptr) return nullptr;
    table->head = head;
    read_curves(reader, *table);
    if (record.is_extended()) table->extension = read_extension(reader);
    return table;
}

}  // namespace

trec_outcome trec_parse_gbce(trec_record& record, trec_tuning& tuning) {
    trec_parse_gbce_deinit(tuning);
    for (trec_gbce_table*& table : tuning.gbce_tables) {
        table = read_gbce_table(record);
        // Where the next table starts is known only after a sound one.
        if (table == nullptr) break;
    }
    return trec_outcome::taken;
}

void trec_parse_gbce_deinit(trec_tuning& tuning) {
    for (trec_gbce_table*& table : tuning.gbce_tables) block_destroy(std::exchange(table, nullptr));
}

}  // namespace zeq
