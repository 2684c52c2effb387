/*
 * Serialises tuning settings into one binary container. Each record's `encode` appends its fields
 * to a body in a fixed order, leaves out those that its version does not carry, and has
 * `raw_record` put a header in front. The `encode` for a whole `tuning` joins the finished records
 * behind the container's own header. Fields carry no labels, so their order, widths and counts are
 * the format: a reordered argument or a member of another type changes the bytes without any
 * compile error.
 */
#include "sim/tuning.h"

#include <oq_mkn.h>

#include <cmath>

namespace sim {
namespace {

constexpr u8 first_extended_version = 101;
constexpr size_t record_alignment = 8;

bytes padded(bytes record) {
    // The size is computed before the move; inside the call below it could be read from a vector
    // that has already been emptied. A record of 30 bytes grows to 32, and its header then says
    // 32.
    const size_t size = zeq::round_up(record.size(), record_alignment);
    return resized_record(std::move(record), size);
}

void append_points(bytes& out, std::initializer_list<oq_cmc_chromaticity> points) {
    for (const oq_cmc_chromaticity& point : points) append(out, point.r_per_g, point.b_per_g);
}

void append_gbce_table(bytes& out, const gbce_table& table, u8 version) {
    append(out, table.default_level, table.percentile_5_q16, table.percentile_4_q16,
           table.white_margin_high_q16, table.white_margin_low_q16, table.white_min_q16,
           table.percentile_0_q16, table.black_offset_q16, table.black_max_q16, table.white_lux_low,
           table.white_lux_high);
    // The lengths are written once, for all curves, and come from the first one. A curve of
    // another length would still be written in full and put everything after it out of step.
    // Without curves the lengths and the count are all zero.
    const gbce_curve first = table.curves.empty() ? gbce_curve{} : table.curves.front();
    append(out, count_of(first.gamma), count_of(first.tone), count_of(table.curves));
    for (const gbce_curve& curve : table.curves) {
        append(out, curve.id);
        append_all(out, curve.gamma);
        append_all(out, curve.tone);
    }
    if (version < first_extended_version) return;
    // The seven u16 fields and the closing zero make 16 bytes, which keeps the block a multiple of
    // eight.
    append(out, table.contrast_ratio_low_q8, table.contrast_ratio_high_q8, table.contrast_lux_low,
           table.contrast_lux_high, table.dark_lux_low, table.dark_lux_high, table.filter_window_q8,
           u16{0});
}

void append_awb_tables(bytes& out, const awb_record& awb) {
    // All four counts come before the first list, and the lists follow in the order of their
    // counts.
    append(out, count_of(awb.lux_cct_ranges), count_of(awb.restriction_maps),
           count_of(awb.skin_gamut), count_of(awb.appearance));
    for (const awb_lux_cct_range& range : awb.lux_cct_ranges) {
        append(out, range.lux, range.min_cct, range.max_cct);
    }
    for (const awb_map_group& group : awb.restriction_maps) {
        // Groups may differ in length, so each carries its own count, and a group can only be
        // found by walking through those before it.
        append(out, group.lux, count_of(group.items));
        for (const awb_map_item& item : group.items) {
            append(out, item.cct);
            append_points(out, {item.middle_lo, item.middle_hi, item.outer_lo, item.outer_hi,
                                item.inner_lo, item.inner_hi});
        }
    }
    for (const oq_cmc_chromaticity& point : awb.skin_gamut) append_points(out, {point});
    for (const awb_appearance_entry& entry : awb.appearance) {
        append(out, entry.lux_low, entry.lux_high, entry.cct, entry.target.r_per_g,
               entry.target.b_per_g, entry.strength_low_percent, entry.strength_high_percent);
    }
}

void append_ae_tables(bytes& out, const ae_record& ae) {
    for (const ae_limits_row& row : ae.limits) {
        append(out, row.min_exposure_time_us, row.step1_exposure_time_us,
               row.step2_exposure_time_us, row.max_exposure_time_us, row.min_frame_time_us,
               row.max_frame_time_us, row.min_analog_gain_q16, row.max_analog_gain_q16,
               row.step1_analog_gain_q16, row.step2_analog_gain_q16, row.min_digital_gain_q16,
               row.max_digital_gain_q16);
    }
    for (const ae_limits_index_entry& entry : ae.limits_index) {
        append(out, entry.frame_use, entry.operation_mode, entry.row_number);
    }
    append(out, ae.target_ev_offset_q16);
    // The flash thresholds form a second table behind the index and the EV offset. Both loops walk
    // the same vector, so row n here always belongs to row n of the limits.
    for (const ae_limits_row& row : ae.limits) {
        append(out, row.flash_threshold, row.flash_spare[0], row.flash_spare[1]);
    }
}

void append_ae_tail(bytes& out, const ae_record& ae) {
    // Compares with `>=`, so a record gets the additions of its own version and of all earlier
    // ones. Version 103 adds three u16 values, those of 102 and 103, and then ends. The calls must
    // stay in ascending order, since their sequence is the layout.
    const auto since = [&](u8 version, const auto&... fields) {
        if (ae.version >= version) append(out, fields...);
    };
    since(102, ae.median_target_q15, ae.assist_light_frame_factor);
    since(103, ae.stabilisation_gain);
    since(104, ae.face_target_low_q15, ae.spare_84[0], ae.spare_84[1], ae.face_target_high_q15);
    since(105, ae.backlight_subject_level_q15);
    since(106, ae.face_hold_time_us, ae.face_area_full_weight_q15);
    since(107, ae.default_flicker_mode, ae.converged_threshold, ae.face_converged_threshold);
    since(108, ae.roi_dark_target_q15, ae.roi_bright_target_q15);
    since(109, ae.dark_median_target_cap_q15);
    since(110, ae.high_lux_high, ae.high_lux_low, ae.high_lux_factor_q15);
    since(111, ae.hdr_split_low_q15, ae.hdr_split_high_q15, ae.hdr_split_factor_q15,
          ae.hdr_dark_bounds_q15, ae.hdr_bright_bounds_q15);
    since(112, ae.cold_start_min_total, ae.cold_start_max_total);
    since(113, ae.spare_136[0], ae.spare_136[1]);
}

}  // namespace

gbce_curve plain_gbce_curve(size_t length) {
    constexpr u16 unity_gain_q10 = 1024;
    gbce_curve curve{.gamma = std::vector<u16>(length),
                     .tone = std::vector<u16>(length, unity_gain_q10)};
    // Starts at 1 because entry 0 is already zero, which also means a length of 1 never divides by
    // zero. With 1024 entries, number 256 becomes 255 * sqrt(256 / 1023), rounded to 128, and the
    // last becomes 255.
    for (size_t i = 1; i < length; ++i) {
        const float level = zeq::to_float(i) / zeq::to_float(length - 1);
        curve.gamma[i] = zeq::round_to<u16>(255 * std::sqrt(level));
    }
    return curve;
}

bytes raw_record(u16 id, u8 version, const bytes& body) {
    bytes record;
    // The size counts the header as well: a body of 10 bytes behind the 8 bytes of header gives
    // 18. The body is not checked against `id` or `version`, so a test can build records that do
    // not fit either.
    append(record, zeq::saturate_to<u32>(sizeof(oq_mkn_record_header) + body.size()), version,
           u8{0}, id);
    append_all(record, body);
    return record;
}

bytes resized_record(bytes record, size_t size) {
    record.resize(size);
    // Created after the resize, which may move the bytes to new storage. The size is the first
    // field of the header, so this overwrites it and leaves version and id alone.
    zeq::byte_writer header{record};
    zeq::write_fields(header, zeq::saturate_to<u32>(size));
    return record;
}

bytes encode(const gbce_record& record) {
    bytes body;
    append_gbce_table(body, record.normal, record.version);
    // No flag announces the second table; only the size of the record shows that it is there.
    if (record.video) append_gbce_table(body, *record.video, record.version);
    return padded(raw_record(gbce_record::id, record.version, body));
}

bytes encode(const af_record& record) {
    bytes body;
    append(body, record.flags, record.scene_change_multiplier_q8, record.reference_min_contrast,
           record.search_start_still_multiplier_q8, record.search_start_video_multiplier_q8,
           record.caf_suspend_lux, record.still_iteration_limit, record.caf_step_scaling_still_q8,
           record.caf_step_scaling_video_q8, record.af_step_scaling_q8,
           record.assist_lux_flash_auto, record.assist_lux_flash_on);
    if (record.version >= first_extended_version) {
        append(body, record.woi_grid_width, record.woi_grid_height, record.woi_width_percent,
               record.woi_height_percent);
    }
    return padded(raw_record(af_record::id, record.version, body));
}

bytes encode(const awb_record& record) {
    bytes body;
    append(body, record.tuning_revision, record.crop_left, record.crop_top, record.crop_right,
           record.crop_bottom, record.charact_weight_q8, record.initial_cct, record.max_saturation,
           record.dark_level, record.dark_level_gain_q8, record.window_video_q8,
           record.window_preview_q8, record.window_other_q8, record.filter_min_count,
           record.grey_world_weight_q16, record.white_map_margin_q8, record.min_grey_cells,
           record.segment_count, record.middle_extension_q8, record.outer_extension_q8,
           record.spare_value_35_q8, record.spare_value_36_q8, record.spare_value_39_q8,
           record.spare_value_43_q8, record.range_window, record.range_min_width,
           record.middle_weight_q16, record.outer_weight_q16, record.level_low, record.level_high,
           record.skin_factor_b_q8, record.skin_factor_a_q8);
    append_awb_tables(body, record);
    // These fields come after the variable tables, so their offset depends on the counts written
    // at the start of those tables.
    if (record.version >= first_extended_version) {
        append(body, record.tail_flags, record.flash_factor_a_q8, record.flash_factor_b_q8,
               record.support_lux_gain_q8, record.hold_min_samples, record.convergence_low_q8,
               record.convergence_high_q8);
        // The array has a fixed length, so no count precedes it.
        for (const awb_preset_range& range : record.preset_ranges) {
            append(body, range.min_cct, range.max_cct);
        }
    }
    return padded(raw_record(awb_record::id, record.version, body));
}

bytes encode(const ae_record& record) {
    bytes body;
    append(body, record.enable, record.feature_flags, record.cold_start_exposure_time_us,
           record.cold_start_analog_gain_q16, record.cold_start_digital_gain_q16,
           record.percentile_q16, record.target_mid_q16, record.spare_36,
           record.saturation_boost_q16, record.low_lux_high, record.low_lux_low,
           record.low_lux_factor_q15, record.target_low_q15, record.target_high_q15,
           record.convergence_threshold);
    append_all(body, record.spare_56);
    // The two table counts are explicitly one byte wide, so neither table can describe more than
    // 255 entries.
    append(body, record.filter_depth_factor, record.preflash_limit, record.still_converge_frames,
           record.smoothing_period, count_of<u8>(record.limits), count_of<u8>(record.limits_index));
    if (record.version >= first_extended_version) append_ae_tables(body, record);
    // Needs no version check here, because the function tests the version for each group of
    // fields.
    append_ae_tail(body, record);
    return raw_record(ae_record::id, record.version, body);
}

bytes encode(const pa_record& record) {
    bytes body;
    append(body, record.shading_mode, record.cct_tolerance_q16, record.refresh_period_ms,
           record.transition_period_ms);
    // Converted to u16 so that the width in the record does not depend on the enum's underlying
    // type.
    if (record.version >= first_extended_version) append(body, u16{record.upscale_method});
    return padded(raw_record(pa_record::id, record.version, body));
}

bytes encode(const saturation_record& record) {
    bytes body;
    append(body, record.enable, count_of(record.entries));
    for (const saturation_entry& entry : record.entries) append(body, entry.lux, entry.percent);
    return raw_record(saturation_record::id, record.version, body);
}

bytes encode(const tuning& records) {
    bytes body;
    // The fold over the comma operator runs from left to right, so records land in the order of
    // the arguments. An empty optional adds nothing.
    const auto append_present = [&](const auto&... record) {
        ((record ? append_all(body, encode(*record)) : void()), ...);
    };
    append_present(records.gbce, records.af, records.awb, records.ae, records.pa,
                   records.saturation);
    // Copied byte for byte, with no padding and no correction of the size in their headers.
    for (const bytes& record : records.raw_records) append_all(body, record);

    bytes container;
    // The body is finished first because the header states the total size, itself included. The
    // resize then fills the rest of the header with zeros, so that the first record starts exactly
    // at `oq_mkn_header_size`.
    append(container, tuning_tag, zeq::saturate_to<u32>(oq_mkn_header_size + body.size()));
    container.resize(oq_mkn_header_size);
    append_all(container, body);
    return container;
}

}  // namespace sim
