#include "frame/config/tuning.h"

#include <oq_mkn.h>

#include "base/container.h"
#include "frame/config/records.h"

namespace zeq {
namespace {

constexpr u32 tuning_tag = 0x4251455A;  // "ZEQB"
constexpr size_t record_header_size = sizeof(oq_mkn_record_header);

enum class record_id : u16 {
    opaque = 257,
    gbce = 258,
    af = 259,
    awb = 260,
    ae = 261,
    pa = 262,
    saturation = 263,
};

trec_outcome keep_opaque(const trec_record& record, trec_tuning& tuning) {
    const std::span<u8> copy = array_create<u8>(record.size());
    if (copy.empty()) return trec_outcome::no_memory;
    std::ranges::copy(record.reader.bytes, copy.begin());
    array_destroy(tuning.record_257);
    tuning.record_257 = copy;
    return trec_outcome::taken;
}

trec_outcome parse_af(trec_record& record, trec_tuning& tuning) {
    constexpr size_t min_size = 40;
    if (record.size() < min_size) return trec_outcome::not_taken;

    trec_af_tuning& af = tuning.af_record.emplace();
    read_fields(record.reader, af.flags, af.scene_change_multiplier_q8, af.reference_min_contrast,
                af.still_multiplier_q8, af.video_multiplier_q8, af.video_suspend_lux,
                af.still_iteration_limit, af.caf_step_scaling_factor_still,
                af.caf_step_scaling_factor_video, af.af_step_scaling_factor,
                af.assist_lux_flash_auto, af.assist_lux_flash_on);
    tuning.af_record_ext.reset();
    if (record.is_extended()) {
        trec_af_extension& grid = tuning.af_record_ext.emplace();
        read_fields(record.reader, grid.woi_grid_width, grid.woi_grid_height,
                    grid.woi_width_percent, grid.woi_height_percent);
    }
    return trec_outcome::taken;
}

trec_outcome parse_pa(trec_record& record, trec_tuning& tuning) {
    constexpr size_t extension_size = 8;
    trec_pa_tuning pa{};
    read_fields(record.reader, pa.shading_mode, pa.cct_tolerance_q16, pa.refresh_period_ms,
                pa.transition_period_ms);
    if (record.reader.failed) return trec_outcome::not_taken;

    tuning.pa_record = pa;
    tuning.pa_record_ext.reset();
    if (record.is_extended() && record.reader.remaining() >= extension_size) {
        tuning.pa_record_ext = trec_pa_extension{read_value<u16>(record.reader)};
    }
    return trec_outcome::taken;
}

trec_outcome parse_saturation(trec_record& record, trec_tuning& tuning) {
    constexpr size_t point_size = 4;
    byte_reader& reader = record.reader;
    const auto enabled = read_value<u16>(reader);
    const auto count = read_value<u16>(reader);
    if (reader.failed || reader.remaining() < count * point_size) return trec_outcome::not_taken;

    std::span<trec_saturation_point> points;
    const auto read_point = [&](trec_saturation_point& point) {
        read_fields(reader, point.lux, point.saturation_percent);
    };
    if (!read_table(points, count, read_point)) return trec_outcome::no_memory;
    array_destroy(tuning.pa_record_2_data);
    tuning.pa_record_2 = trec_saturation_tuning{enabled};
    tuning.pa_record_2_data = points;
    return trec_outcome::taken;
}

}  // namespace

trec_tuning* trec_default() {
    auto* tuning = block_create<trec_tuning>();
    if (tuning == nullptr || default_ae_tunings(*tuning)) return tuning;
    trec_parse_deinit(tuning);
    return nullptr;
}

trec_outcome trec_parse_record(std::span<const u8> record, trec_tuning& tuning) {
    byte_reader reader{record};
    u32 size = 0;
    u8 version = 0;
    u8 reserved = 0;
    u16 id = 0;
    read_fields(reader, size, version, reserved, id);

    trec_record body{version, reader};
    switch (record_id{id}) {
        case record_id::opaque:
            return keep_opaque(body, tuning);
        case record_id::gbce:
            return trec_parse_gbce(body, tuning);
        case record_id::af:
            return parse_af(body, tuning);
        case record_id::awb:
            return trec_parse_awb(body, tuning);
        case record_id::ae:
            return trec_parse_ae(body, tuning);
        case record_id::pa:
            return parse_pa(body, tuning);
        case record_id::saturation:
            return parse_saturation(body, tuning);
    }
    return trec_outcome::not_taken;
}

oq_status trec_parse(const oq_data_blob* blob, trec_tuning* tuning) {
    if (tuning == nullptr) return oq_status_bad_argument;
    if (oq_mkn_is_valid(blob, tuning_tag) == 0) return oq_status_missing_data;

    byte_reader records{container_bytes(bytes_at(blob->data, blob->size)), oq_mkn_header_size};
    for (;;) {
        byte_reader header = records;
        const std::span<const u8> record = records.take(read_value<u32>(header));
        if (record.size() < record_header_size) return oq_status_ok;
        trec_parse_record(record, *tuning);
    }
}

void trec_parse_deinit(trec_tuning* tuning) {
    if (tuning == nullptr) return;
    trec_parse_gbce_deinit(*tuning);
    trec_parse_awb_deinit(*tuning);
    trec_parse_ae_deinit(*tuning);
    array_destroy(tuning->record_257);
    array_destroy(tuning->pa_record_2_data);
    block_destroy(tuning);
}

}  // namespace zeq
