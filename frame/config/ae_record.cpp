// The exposure record. Each version adds a piece to the one before; the fields of the pieces that a
// record lacks keep the values that they had.
#include <algorithm>

#include "frame/config/records.h"

namespace zeq {
namespace {

constexpr size_t fixed_part_size = 72;
constexpr u8 version_with_tables = 101;
constexpr u8 last_version = 113;

// Sizes in the record, not in memory. A limits row is twelve fields of four bytes; of a threshold
// row only the first four bytes are kept.
constexpr size_t limits_row_size = 48;
constexpr size_t index_entry_size = 4;
constexpr size_t threshold_row_size = 12;

// Gains are fixed point with 16 fraction bits, so 65536 means a gain of 1 and 16 * 65536 a gain of
// 16.
constexpr u32 unit_gain_q16 = 65536;
constexpr ae_exposure_limits default_limits{
    .min_exposure_time_us = 66,
    .step1_exposure_time_us = 10000,
    .step2_exposure_time_us = 25000,
    .max_exposure_time_us = 66666,
    .min_frame_time_us = 33333,
    .max_frame_time_us = 66666,
    .min_analog_gain = unit_gain_q16,
    .max_analog_gain = 16 * unit_gain_q16,
    .step1_analog_gain = 2 * unit_gain_q16,
    .step2_analog_gain = 4 * unit_gain_q16,
    .min_digital_gain = unit_gain_q16,
    .max_digital_gain = 4 * unit_gain_q16,
};

// No sensor amplifies by less than 1 or exposes for no time, so a damaged row must not ask for
// either. The break points follow the limits when a run brings them into range. The split gives
// the digital gain its minimum before the analog gain its share, so there the maximum wins.
void fit_to_sensors(ae_exposure_limits& row) {
    // Raising the gains comes first: the maximum is then at least 1, so lowering the minimum to it
    // cannot bring the minimum below 1. With a minimum of 3 and a maximum of 2, both end at 2.
    for (u32* gain : {&row.min_analog_gain, &row.max_analog_gain, &row.min_digital_gain,
                      &row.max_digital_gain}) {
        *gain = std::max(*gain, unit_gain_q16);
    }
    row.min_digital_gain = std::min(row.min_digital_gain, row.max_digital_gain);
    row.min_exposure_time_us = std::max(row.min_exposure_time_us, 1u);
    row.max_exposure_time_us = std::max(row.max_exposure_time_us, 1u);
}

// Replaces the three tables with zeroed ones, or, when memory is short, none of them.
bool resize_tables(trec_tuning& tuning, size_t rows, size_t index_entries) {
    std::span<ae_exposure_limits> limits = array_create<ae_exposure_limits>(rows);
    std::span<i32> thresholds = array_create<i32>(rows);
    std::span<trec_ae_limits_index> index = array_create<trec_ae_limits_index>(index_entries);
    const bool complete =
        limits.size() == rows && thresholds.size() == rows && index.size() == index_entries;
    if (complete) {
        std::swap(tuning.ae_table_a, limits);
        std::swap(tuning.ae_table_c, thresholds);
        std::swap(tuning.ae_table_b, index);
    }
    // After the swap the local spans hold the old tables, and without it the new ones, so the same
    // three calls free whichever set is not in use.
    array_destroy(limits);
    array_destroy(thresholds);
    array_destroy(index);
    return complete;
}

// The bytes that are skipped here and below hold values that no algorithm reads.
void read_fixed_part(byte_reader& reader, trec_ae_tuning& ae) {
    read_fields(reader, ae.enable, ae.feature_flags, ae.cold_start_exposure_time_us,
                ae.cold_start_analog_gain_q16, ae.cold_start_digital_gain_q16, ae.percentile_q16,
                ae.target_mid_q16);
    reader.take(4);
    read_fields(reader, ae.saturation_boost_q16, ae.low_lux_high, ae.low_lux_low,
                ae.low_lux_factor_q15, ae.target_low_q15, ae.target_high_q15,
                ae.convergence_threshold);
    reader.take(8);
    read_fields(reader, ae.filter_depth_factor, ae.preflash_limit, ae.still_converge_frames,
                ae.smoothing_period);
}

trec_outcome read_tables(byte_reader& reader, trec_tuning& tuning) {
    const size_t rows = read_value<u8>(reader);
    const size_t index_entries = read_value<u8>(reader);
    // The whole size is checked before the old tables are replaced, so a short record leaves them
    // as they were. Two rows and three index entries need 2 * 60 + 3 * 4 = 132 bytes plus the
    // exposure offsets. Both counts are single bytes, so the sum cannot overflow.
    const size_t size = rows * (limits_row_size + threshold_row_size) +
                        index_entries * index_entry_size +
                        sizeof(trec_ae_tuning::target_ev_offset_q16);
    if (reader.remaining() < size) return trec_outcome::too_short;
    if (!resize_tables(tuning, rows, index_entries)) return trec_outcome::no_memory;

    for (ae_exposure_limits& row : tuning.ae_table_a) {
        read_fields(reader, row.min_exposure_time_us, row.step1_exposure_time_us,
                    row.step2_exposure_time_us, row.max_exposure_time_us, row.min_frame_time_us,
                    row.max_frame_time_us, row.min_analog_gain, row.max_analog_gain,
                    row.step1_analog_gain, row.step2_analog_gain, row.min_digital_gain,
                    row.max_digital_gain);
        // Done on reading, so that the rows in the table already keep the rules of gain and time
        // when a run uses them.
        fit_to_sensors(row);
    }
    for (trec_ae_limits_index& entry : tuning.ae_table_b) {
        read_fields(reader, entry.frame_use, entry.operation_mode, entry.row_number);
    }
    // The offsets lie between the index and the thresholds, so this read cannot move to the other
    // fixed fields.
    read_fields(reader, tuning.ae_tuning.target_ev_offset_q16);
    for (i32& threshold : tuning.ae_table_c) {
        read_fields(reader, threshold);
        reader.take(threshold_row_size - sizeof(threshold));
    }
    return trec_outcome::taken;
}

// Reads just the piece that the given version added. The pieces lie one behind the other, so the
// caller has to go through the versions in rising order without leaving one out, even 113, which
// only skips bytes.
void read_piece(byte_reader& reader, int version, trec_ae_tuning& ae) {
    switch (version) {
        case 102:
            return read_fields(reader, ae.median_target_q15, ae.assist_light_frame_factor);
        case 103:
            return read_fields(reader, ae.stabilisation_gain);
        case 104:
            read_fields(reader, ae.face_target_low_q15);
            reader.take(4);
            return read_fields(reader, ae.face_target_high_q15);
        case 105:
            return read_fields(reader, ae.backlight_subject_level_q15);
        case 106:
            return read_fields(reader, ae.face_hold_time_us, ae.face_area_full_weight_q15);
        case 107:
            return read_fields(reader, ae.default_flicker_mode, ae.converged_threshold,
                               ae.face_converged_threshold);
        case 108:
            return read_fields(reader, ae.roi_dark_target_q15, ae.roi_bright_target_q15);
        case 109:
            return read_fields(reader, ae.dark_median_target_cap_q15);
        case 110:
            return read_fields(reader, ae.high_lux_high, ae.high_lux_low, ae.high_lux_factor_q15);
        case 111:
            return read_fields(reader, ae.hdr_split_low_q15, ae.hdr_split_high_q15,
                               ae.hdr_split_factor_q15, ae.hdr_dark_bounds_q15,
                               ae.hdr_bright_bounds_q15);
        case 112:
            return read_fields(reader, ae.cold_start_min_total, ae.cold_start_max_total);
        case 113:
            reader.take(4);
    }
}

trec_outcome read_pieces(trec_record& record, trec_tuning& tuning) {
    // A version before the first known one is accepted without reading anything, so the tuning
    // keeps its present values.
    if (record.version < trec_record::first_version) return trec_outcome::taken;
    if (record.size() < fixed_part_size) return trec_outcome::too_short;
    read_fixed_part(record.reader, tuning.ae_tuning);

    if (record.version < version_with_tables) return trec_outcome::taken;
    const trec_outcome tables = read_tables(record.reader, tuning);
    if (tables != trec_outcome::taken) return tables;

    // A record of version 105 brings pieces 102 to 105. For a version above 113 the loop ends at
    // 113, and the bytes behind that piece are left unread.
    for (int version = version_with_tables + 1; version <= std::min(record.version, last_version);
         ++version) {
        // Each piece is read into a copy that is stored only once it is complete. A record that
        // ends in the middle of piece 106 thus keeps 102 to 105 and leaves the fields of 106
        // untouched.
        trec_ae_tuning with_piece = tuning.ae_tuning;
        read_piece(record.reader, version, with_piece);
        if (record.reader.failed) return trec_outcome::too_short;
        tuning.ae_tuning = with_piece;
    }
    return trec_outcome::taken;
}

}  // namespace

// When memory is short, the scalar fields are already reset but the tables are still the former
// ones.
bool default_ae_tunings(trec_tuning& tuning) {
    tuning.ae_tuning = {};
    if (!resize_tables(tuning, 1, 1)) return false;
    tuning.ae_table_a[0] = default_limits;
    tuning.ae_table_b[0] = {.frame_use = 0, .operation_mode = 0, .row_number = 1};
    // Flash is wanted once the second step of time and gain is used up.
    tuning.ae_table_c[0] = trunc_to<i32>(to_float(default_limits.step2_exposure_time_us) *
                                         from_fixed<16>(default_limits.step2_analog_gain));
    return true;
}

trec_outcome trec_parse_ae(trec_record& record, trec_tuning& tuning) {
    const trec_outcome outcome = read_pieces(record, tuning);
    if (outcome == trec_outcome::taken) {
        trec_ae_tuning& ae = tuning.ae_tuning;
        // The cap may come from piece 109 or from earlier values, and the high target from this
        // record, so they are brought in order after reading, whatever the version. A cap below
        // the high target is raised to it; a record that was not taken skips this.
        ae.dark_median_target_cap_q15 = std::max(ae.dark_median_target_cap_q15, ae.target_high_q15);
    }
    return outcome;
}

// Frees the tables only; the scalar fields stay.
void trec_parse_ae_deinit(trec_tuning& tuning) {
    array_destroy(tuning.ae_table_a);
    array_destroy(tuning.ae_table_c);
    array_destroy(tuning.ae_table_b);
}

}  // namespace zeq
