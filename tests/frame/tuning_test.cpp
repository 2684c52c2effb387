/*
 * Encodes simulated tuning records into a container, parses that over the built-in values and
 * checks which fields took a record's value and which did not. Every parse goes through
 * parsed_container, which starts from a fresh default tuning and checks the returned status;
 * parsed first wraps single records into a container. The size sweeps cut a record at each length
 * around a boundary, so that a piece must appear at exactly the size that completes it.
 */
#include "frame/config/tuning.h"

#include <gtest/gtest.h>

#include <memory>

#include "sim/module.h"

namespace zeq {
namespace {

using tuning_set = std::unique_ptr<trec_tuning, decltype(&trec_parse_deinit)>;

// The deleter is part of the pointer's type, so every tuning ends in trec_parse_deinit. A status
// other than the expected one is reported but does not stop the test, and the caller still gets
// the tuning.
tuning_set parsed_container(const sim::bytes& container, oq_status expected = oq_status_ok) {
    tuning_set tuning(trec_default(), trec_parse_deinit);
    const oq_data_blob blob = sim::blob_of(container);
    EXPECT_EQ(trec_parse(&blob, tuning.get()), expected);
    return tuning;
}

// The records go in already encoded and in the order given, so that a test can shorten, damage or
// repeat one before the parser sees it.
tuning_set parsed(const std::vector<sim::bytes>& records) {
    sim::tuning container;
    container.raw_records = records;
    return parsed_container(sim::encode(container));
}

// The two maps hold one and two items, so reading the last item correctly depends on stepping over
// lists of unequal length.
sim::awb_record full_awb_record() {
    sim::awb_record awb;
    awb.skin_factor_a_q8 = 77;
    awb.lux_cct_ranges = {{70000, 4000, 9000}};
    awb.restriction_maps = {{10, {{.cct = 6500}}},
                            {20, {{.cct = 5000}, {.cct = 3000, .inner_hi = {11, 12}}}}};
    awb.skin_gamut = {{1, 2}, {3, 4}};
    awb.appearance = {{1, 2, 3, {4, 5}, 6, 7}};
    return awb;
}

TEST(Tuning, WalkSkipsStrangersAndEndsAtADamagedSize) {
    // The zeroed first byte spoils this record's size, so the walk cannot know where the next
    // record begins. The pa record ahead of it is taken; the intact awb record behind it is not.
    sim::bytes endless = sim::encode(sim::af_record{});
    endless[0] = 0;
    const tuning_set tuning =
        parsed({sim::raw_record(5, 100, {1, 2, 3}), sim::raw_record(257, 100, {9}),
                sim::encode(sim::pa_record{}), endless, sim::encode(sim::awb_record{})});
    // The kept record includes its eight-byte header, so the first payload byte is at index 8.
    EXPECT_EQ(tuning->record_257[8], 9);
    EXPECT_TRUE(tuning->pa_record);
    EXPECT_FALSE(tuning->af_record || tuning->awb_fixed);
}

TEST(Tuning, TruncatedOrForeignContainerKeepsTheBuiltInValues) {
    sim::tuning records;
    records.ae.emplace().low_lux_high = 7;
    const sim::bytes whole = sim::encode(records);
    // Every prefix is tried, the empty one and the whole included. Below 24 bytes the container
    // itself is refused; from there on the status is ok, but the record counts only once its last
    // byte is present.
    for (size_t size = 0; size <= whole.size(); ++size) {
        const tuning_set tuning = parsed_container(
            {whole.data(), whole.data() + size}, size < 24 ? oq_status_missing_data : oq_status_ok);
        ASSERT_EQ(tuning->ae_tuning.low_lux_high, size == whole.size() ? 7 : 100);
        ASSERT_EQ(tuning->ae_table_c[0], 100000);
    }
    // These 64 bytes are long enough, so here it is the content that is refused and not the
    // length.
    parsed_container(sim::bytes(64, 1), oq_status_missing_data);
}

TEST(Tuning, EachExposureVersionAddsItsOwnPiece) {
    // The last field of each version's piece, from version 102 on.
    using field = std::pair<u16 sim::ae_record::*, u16 trec_ae_tuning::*>;
#define FIELD(name)                                  \
    field {                                          \
        &sim::ae_record::name, &trec_ae_tuning::name \
    }
    const std::array fields{FIELD(assist_light_frame_factor), FIELD(stabilisation_gain),
                            FIELD(face_target_high_q15),      FIELD(backlight_subject_level_q15),
                            FIELD(face_area_full_weight_q15), FIELD(face_converged_threshold),
                            FIELD(roi_bright_target_q15),     FIELD(dark_median_target_cap_q15),
                            FIELD(high_lux_factor_q15),       FIELD(hdr_bright_bounds_q15)};
#undef FIELD
    sim::ae_record ae;
    // The member access binds tighter than the pointer to member, so this sets the record field
    // that each.first points to. 40000 must differ from every built-in value, or the check for
    // older versions below would fail.
    for (const field& each : fields) ae.*each.first = 40000;
    ae.smoothing_period = 9;
    ae.limits.push_back({.max_digital_gain_q16 = 5 << 16, .flash_threshold = 6});
    ae.cold_start_max_total = 4;
    // The range starts below the first version that adds anything and runs past 112, the last one
    // checked here, so newer versions must still deliver all earlier pieces.
    for (ae.version = 99; ae.version <= 114; ++ae.version) {
        SCOPED_TRACE(int{ae.version});
        const tuning_set tuning = parsed({sim::encode(ae)});
        EXPECT_EQ(tuning->ae_tuning.smoothing_period, ae.version >= 100 ? 9 : 2);
        // 5 << 16 is 327680, the record's gain; 262144 is 4 << 16, the built-in one.
        EXPECT_EQ(tuning->ae_table_a.back().max_digital_gain,
                  ae.version >= 101 ? 327680u : 262144u);
        EXPECT_EQ(tuning->ae_table_c.back(), ae.version >= 101 ? 6 : 100000);
        for (size_t i = 0; i < fields.size(); ++i) {
            // Field i arrives with version 102 + i. At version 105 the fields 0 to 3 hold 40000,
            // and field 4, which needs 106, does not.
            EXPECT_EQ(tuning->ae_tuning.*fields[i].second == 40000, ae.version >= 102 + i);
        }
        // This field stands outside the list because its built-in 150000 does not fit the list's
        // 16-bit type.
        EXPECT_EQ(tuning->ae_tuning.cold_start_max_total, ae.version >= 112 ? 4u : 150000u);
    }
}

TEST(Tuning, ShortExposureRecordKeepsItsWholePiecesAndSkipsTheRaise) {
    sim::ae_record ae;
    ae.target_high_q15 = 20000;
    ae.stabilisation_gain = 1;
    ae.face_target_low_q15 = 2;
    // The whole record brings the cap up to its target_high_q15 of 20000. The cut record below
    // leaves it at the built-in 16384.
    EXPECT_EQ(parsed({sim::encode(ae)})->ae_tuning.dark_median_target_cap_q15, 20000);

    // The tail starts at byte 140, and the cut falls inside the piece of version 104.
    const trec_ae_tuning cut = parsed({sim::resized_record(sim::encode(ae), 140 + 13)})->ae_tuning;
    EXPECT_EQ(cut.stabilisation_gain, 1);
    // The piece of version 104 is incomplete, so none of it is taken: the value is the built-in
    // one, not the record's 2.
    EXPECT_EQ(cut.face_target_low_q15, 3932);
    EXPECT_EQ(cut.dark_median_target_cap_q15, 16384);
}

TEST(Tuning, WhiteBalanceTablesAreTakenTogetherOrNotAtAll) {
    sim::awb_record awb = full_awb_record();
    const tuning_set tuning = parsed({sim::encode(awb)});
    EXPECT_EQ(tuning->awb_fixed->skin_factor_a_q8, 77);
    EXPECT_EQ(tuning->awb_table_a[0].lux, 70000u);
    EXPECT_EQ(tuning->awb_restriction_maps[1].items[1].inner_hi.b_per_g, 12);
    EXPECT_EQ(tuning->awb_table_c[1].r_per_g, 3);
    EXPECT_EQ(tuning->awb_table_d[0].strength_high_percent, 7);
    EXPECT_EQ(tuning->awb_tail->preset_ranges[7].max_cct, 6500);

    // The tables end at byte 202, which is padded to 208, and the tail at byte 248.
    for (size_t size = 8; size <= 248; ++size) {
        const tuning_set cut = parsed({sim::resized_record(sim::encode(awb), size)});
        ASSERT_EQ(cut->awb_fixed.has_value(), size >= 80);
        // At 202 to 207 bytes all table data is present, but the padding is not, and the tables
        // are still refused.
        ASSERT_EQ(cut->awb_restriction_maps.size(), size >= 208 ? 2u : 0u);
        ASSERT_EQ(cut->awb_tail.has_value(), size >= 248);
    }
    awb.restriction_maps.resize(11);
    // The first record alone would be taken. The second repeats it with eleven maps, and after
    // that no tables count as taken, not even the first record's.
    EXPECT_FALSE(parsed({sim::encode(full_awb_record()), sim::encode(awb)})->awb_tables_taken);
}

TEST(Tuning, CurveTablesMustLieWhollyInsideTheirRecord) {
    sim::gbce_record gbce;
    gbce.normal.curves = {{1, {10, 11}, {12}}, {2, {20, 21}, {22}}};
    gbce.video = gbce.normal;
    gbce.video->filter_window_q8 = 5;
    const tuning_set tuning = parsed({sim::encode(gbce)});
    EXPECT_EQ(tuning->gbce_tables[0]->curves[1].gamma_curve[1], 21);
    EXPECT_EQ(tuning->gbce_tables[1]->curves[1].tone_curve[0], 22);
    EXPECT_EQ(tuning->gbce_tables[1]->extension->filter_window_s_q8, 5);

    // The first table's curves end at byte 52 and its extension at byte 68.
    for (size_t size = 8; size <= 70; ++size) {
        const tuning_set cut = parsed({sim::resized_record(sim::encode(gbce), size)});
        ASSERT_EQ(cut->gbce_tables[0] != nullptr, size >= 56);
        // From 56 to 67 bytes the table exists without its extension, so the extension must be
        // tested apart from the table.
        ASSERT_EQ(cut->gbce_tables[0] != nullptr && cut->gbce_tables[0]->extension, size >= 68);
    }

    // 32768 curve pairs of 65535 values take 2^32 bytes.
    sim::bytes head(22);
    // With the record's eight-byte header these three counts fill bytes 30 to 36, just ahead of
    // the curves. A pair is a two-byte number and 65535 two-byte values, which makes 131072 or
    // 2^17 bytes; 2^15 pairs make 2^32. In 32 bits that wraps to 0 and would seem to fit any
    // record.
    sim::append(head, u16{65535}, u16{0}, u16{32768}, u32{0});
    EXPECT_EQ(parsed({sim::raw_record(258, 100, head)})->gbce_tables[0], nullptr);
}

TEST(Tuning, RepeatReplacesTheFirstOnlyWhenItIsLongEnough) {
    const sim::bytes af =
        sim::encode(sim::af_record{.assist_lux_flash_on = 1, .woi_height_percent = 2});
    const sim::bytes old_af = sim::encode(sim::af_record{.version = 100});
    const sim::bytes pa = sim::encode(sim::pa_record{.upscale_method = oq_cmc_upscale_bicubic});
    const sim::bytes saturation = sim::encode(sim::saturation_record{.entries = {{1, 2}, {3, 4}}});

    // Each record is followed by a repeat that is too short, which must leave both the fixed part
    // and the extension of the first one in place.
    const tuning_set kept =
        parsed({af, sim::resized_record(old_af, 39), pa, sim::resized_record(pa, 15), saturation,
                sim::resized_record(saturation, 19)});
    EXPECT_EQ(kept->af_record->assist_lux_flash_on, 1);
    EXPECT_EQ(kept->af_record_ext->woi_height_percent, 2);
    EXPECT_EQ(kept->pa_record_ext->upscale_method, 1);
    EXPECT_EQ(kept->pa_record_2_data[1].saturation_percent, 4);

    // Both repeats are long enough to replace the first record but bring no extension. The earlier
    // extension has to go as well, or the tuning would mix two records.
    const tuning_set replaced = parsed({af, old_af, pa, sim::resized_record(pa, 20)});
    EXPECT_EQ(replaced->af_record->assist_lux_flash_on, 75);
    EXPECT_FALSE(replaced->af_record_ext || replaced->pa_record_ext);
}

}  // namespace
}  // namespace zeq
