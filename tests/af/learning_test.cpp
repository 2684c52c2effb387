// What the auto focus learns, as it leaves in the persistent data and comes back.
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "tests/af/loop_fixture.h"
#include "tests/support/notes.h"

namespace zeq::test {
namespace {

// The records of the persistent data that belong to the auto focus.
constexpr u16 tags_record = 4;
constexpr u16 data_record = 2;        // the lens self-calibration and the learning histograms
constexpr u16 parameters_record = 3;  // the lens table and what is learnt from the histograms
// The tags record holds this value twice: the first word vouches for the data block, the second
// for the parameters block, so one can be refused without the other.
constexpr u32 layout_tag = 0x140827;

// Sizes and byte offsets without optomechanics: 1024 lens positions, lists of 10.
constexpr size_t data_size = 39200;
// The sizes fit 16 resolution slots, stored field by field, not slot by slot: 16 * 30 bins of 4
// bytes take the ratio histograms from 34912 to 36832, and 16 counts of 4 bytes lead to 36896. In
// the parameters, 16 floats from 480 end at 544 and 16 cell counts of 2 bytes end at 576.
constexpr size_t parameters_size = 576;
constexpr size_t flp_weight_sum_at = 4;
constexpr size_t resolution_count_at = 72;
constexpr size_t ratio_histogram_at = 34912;
constexpr size_t ratio_count_at = 36832;
constexpr size_t resolution_list_at = 36896;
constexpr size_t ratio_min_bin_at = 37152;
constexpr size_t fv_count_at = 39104;
constexpr size_t fv_min_bin_at = 39168;
constexpr size_t capacity_at = 140;
constexpr size_t low_list_at = 176;
constexpr size_t low_list_max_index_at = 224;
constexpr size_t low_list_count_at = 232;
constexpr size_t learned_filter_ratio_at = 480;
constexpr size_t woi_cell_count_at = 544;

using block = std::vector<u8>;

// Copying bytes avoids any demand on alignment. A read past the end yields zero, which would
// satisfy a check for zero, so the size of a block has to be asserted before its fields are read.
template <class Value>
Value at(const block& bytes, size_t offset) {
    Value value{};
    if (offset + sizeof value <= bytes.size()) std::memcpy(&value, &bytes[offset], sizeof value);
    return value;
}

// A write that does not fit is dropped and leaves the block unchanged.
template <class Value>
void put(block& bytes, size_t offset, Value value) {
    if (offset + sizeof value <= bytes.size()) std::memcpy(&bytes[offset], &value, sizeof value);
}

struct persistent_records {
    block tags;
    block data;
    block parameters;
};

// The blob only points into exported, which must live until the three records have been read.
persistent_records af_records_of(const sim::bytes& exported) {
    const oq_data_blob blob{exported.data(), saturate_to<u32>(exported.size())};
    return {read_record<u8>(blob, tags_record), read_record<u8>(blob, data_record),
            read_record<u8>(blob, parameters_record)};
}

// Persistent data that holds nothing but these records.
sim::bytes persistent_data_of(const persistent_records& records) {
    // Any block can be packed here, even one with a wrong size or tag, so a test can offer a new
    // library data that no export would produce.
    const notes container;
    for (const auto& [id, bytes] :
         {std::pair{tags_record, &records.tags}, std::pair{data_record, &records.data},
          std::pair{parameters_record, &records.parameters}}) {
        oq_mkn_add_record(container.handle, oq_mkn_format_bytes, id, bytes->data(),
                          saturate_to<u32>(bytes->size()), nullptr);
    }
    const oq_data_blob blob = oq_mkn_prepare(container.handle, 0);
    const auto* first = static_cast<const u8*>(blob.data);
    // The bytes are copied into the result before container is destroyed.
    return {first, first + blob.size};
}

// Preview searches for a subject that moves once.
persistent_records learn_from_searches(focus_loop& loop) {
    // The first search must settle within 40 frames; the second, after the peak has moved, simply
    // gets 40 frames. The export therefore covers at most 80 frames.
    EXPECT_GT(loop.run_until_settled(40), 0);
    loop.set_peak(220);
    loop.run(40);
    return af_records_of(loop.lib.export_data());
}

TEST(FocusLearning, SearchesFillTheHistogramsOfOneSlotAndLeaveTheTable) {
    focus_loop loop(oq_zeq_frame_use_preview, 300);
    const persistent_records learnt = learn_from_searches(loop);
    ASSERT_EQ(learnt.tags.size(), 8U);
    EXPECT_EQ(at<u32>(learnt.tags, 0), layout_tag);
    EXPECT_EQ(at<u32>(learnt.tags, 4), layout_tag);
    ASSERT_EQ(learnt.data.size(), data_size);
    ASSERT_EQ(learnt.parameters.size(), parameters_size);

    const block& data = learnt.data;
    EXPECT_EQ(at<u16>(data, resolution_count_at), 1);
    EXPECT_EQ(at<u16>(data, resolution_list_at), grid_width);
    EXPECT_EQ(at<u16>(data, resolution_list_at + 2), grid_height);
    EXPECT_EQ(at<u64>(data, resolution_list_at + 8), 0U);  // the grid's addresses are not kept
    // These are byte offsets into the data block, not resolution slots. Offsets 4 and 72, the
    // weight sum and the resolution count, are left out.
    for (const size_t slot : {0U, 12U, 16U, 20U, 24U, 28U, 32U, 36U, 40U, 44U, 52U, 56U, 60U, 76U})
        EXPECT_EQ(at<u32>(data, slot), 0U) << "offset " << slot;

    // Every window of every frame with statistics counts once in each histogram.
    const u32 ratio_entries = at<u32>(data, ratio_count_at);
    // Only divisibility by the 15 windows is checked, with no lower bound: up to 80 frames give
    // 1200 entries, and from 1024 on this histogram may restart with another bin width.
    const u32 fv_entries = at<u32>(data, fv_count_at);
    EXPECT_GT(ratio_entries, 15U * 20);
    EXPECT_EQ(fv_entries % 15, 0U);
    u32 ratio_sum = 0;
    // Ratios outside the range land in the end bins, so the 30 bins must add up to the count
    // exactly.
    for (size_t bin = 0; bin < 30; ++bin) ratio_sum += at<u32>(data, ratio_histogram_at + 4 * bin);
    EXPECT_EQ(ratio_sum, ratio_entries);
    // 30 would mean an empty histogram.
    EXPECT_LT(at<u16>(data, ratio_min_bin_at), 30);
    EXPECT_LT(at<u16>(data, fv_min_bin_at), 30);
    EXPECT_EQ(at<u32>(data, ratio_count_at + 4), 0U);  // the second slot stays empty
    // min_bin takes 2 bytes per slot, the counts 4, hence the different steps to the second slot.
    EXPECT_EQ(at<u16>(data, ratio_min_bin_at + 2), 0);

    const block& parameters = learnt.parameters;
    const std::array<i32, 10> default_table{100, 175, 181, 190, 197, 207, 230, 380, 400, 430};
    for (size_t i = 0; i < default_table.size(); ++i)
        EXPECT_EQ(at<i32>(parameters, 4 * i), default_table[i]) << "entry " << i;
    EXPECT_EQ(at<u32>(parameters, 40), 0U);  // not inverted
    EXPECT_EQ(at<u16>(parameters, capacity_at), 10);
    const float ratio = at<float>(parameters, learned_filter_ratio_at);
    // The learnt ratio moves towards the value of a bin between 0 and 29, so it stays between
    // 1.2464 and 1.2464 + 29 * 0.012464 = 1.6079; the 1e-6 allows for float rounding.
    EXPECT_GE(ratio, 1.2464f - 1e-6f);
    EXPECT_LE(ratio, 1.2464f + 29 * 0.012464f);
    EXPECT_GT(at<i16>(parameters, woi_cell_count_at), 0);
}

TEST(FocusLearning, ARestartKeepsTheSlotAndGoesOnCounting) {
    focus_loop loop(oq_zeq_frame_use_preview, 300);
    const persistent_records learnt = learn_from_searches(loop);
    loop.lib.restart();
    // Exported before any new frame, so the blocks must match byte for byte.
    const persistent_records restored = af_records_of(loop.lib.export_data());
    EXPECT_EQ(restored.tags, learnt.tags);
    EXPECT_EQ(restored.data, learnt.data);
    EXPECT_EQ(restored.parameters, learnt.parameters);

    loop.set_peak(300);
    loop.run(40);
    const persistent_records later = af_records_of(loop.lib.export_data());
    // The same grid must find its old slot again; a second slot would mean that the restored one
    // was not recognised.
    EXPECT_EQ(at<u16>(later.data, resolution_count_at), 1);
    EXPECT_GT(at<u32>(later.data, ratio_count_at), at<u32>(learnt.data, ratio_count_at));
    // Not compared with the earlier count, because this histogram may have restarted in between.
    EXPECT_GT(at<u32>(later.data, fv_count_at), 0U);
}

// A block that could make the auto focus index outside its records, or that another lens range
// wrote, is not taken; the block beside it may still be.
TEST(FocusLearning, DamagedOrForeignBlocksAreTreatedAsAbsent) {
    focus_loop loop(oq_zeq_frame_use_preview, 300);
    const persistent_records learnt = learn_from_searches(loop);
    // A library that never saw a frame shows what the blocks look like when nothing was taken
    // over.
    const persistent_records fresh =
        af_records_of(sim::library(sim::camera_module{}).export_data());
    // If learnt and fresh blocks were equal, a refused block could not be told from an accepted
    // one.
    ASSERT_NE(learnt.data, fresh.data);
    ASSERT_NE(learnt.parameters, fresh.parameters);

    struct damage {
        const char* name;
        void (*apply)(persistent_records&);
        bool hits_data;  // else the parameters
    };
    // The lambdas become plain function pointers and cannot capture; a constexpr value that put
    // takes by value needs no capture.
    constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();
    // Many cases sit right at a limit: 17 slots where 16 fit, index 10 in a list of 10, position
    // 1024 where the last is 1023. A min_bin of 30 is valid by itself and wrong only beside a
    // count that is not zero.
    const std::vector<damage> damages{
        {"17 slots", [](persistent_records& r) { put<u16>(r.data, resolution_count_at, 17); },
         true},
        {"ratio histogram begins past its end",
         [](persistent_records& r) { put<u16>(r.data, ratio_min_bin_at, 31); }, true},
        {"focus histogram empty but counted",
         [](persistent_records& r) { put<u16>(r.data, fv_min_bin_at, 30); }, true},
        {"weight sum not a number",
         [](persistent_records& r) { put<float>(r.data, flp_weight_sum_at, not_a_number); }, true},
        {"another tag", [](persistent_records& r) { put<u32>(r.tags, 0, 0x140828); }, true},
        {"one byte short", [](persistent_records& r) { r.data.pop_back(); }, true},
        {"another list capacity",
         [](persistent_records& r) { put<u16>(r.parameters, capacity_at, 11); }, false},
        {"list longer than its capacity",
         [](persistent_records& r) { put<u16>(r.parameters, low_list_count_at, 11); }, false},
        {"list index past the capacity",
         [](persistent_records& r) { put<u16>(r.parameters, low_list_max_index_at, 10); }, false},
        {"listed position beyond the lens range",
         [](persistent_records& r) {
             // With a count of 1 the first entry is in use, so its position matters.
             put<u16>(r.parameters, low_list_count_at, 1);
             put<u16>(r.parameters, low_list_at, 1024);
         },
         false},
        {"learned ratio infinite",
         [](persistent_records& r) {
             put<float>(r.parameters, learned_filter_ratio_at,
                        std::numeric_limits<float>::infinity());
         },
         false},
        {"another second tag", [](persistent_records& r) { put<u32>(r.tags, 4, 0); }, false},
        {"one byte long", [](persistent_records& r) { r.parameters.push_back(0); }, false},
    };
    for (const damage& d : damages) {
        SCOPED_TRACE(d.name);
        persistent_records stored = learnt;
        d.apply(stored);
        // No frame is run before the export, so it shows only what was taken from the stored data.
        sim::library lib(sim::camera_module{}, {.persistent_data = persistent_data_of(stored)});
        const persistent_records restored = af_records_of(lib.export_data());
        // Only the damaged block is compared; the test leaves open what becomes of the other one.
        if (d.hits_data) {
            EXPECT_EQ(restored.data, fresh.data);
        } else {
            EXPECT_EQ(restored.parameters, fresh.parameters);
        }
    }

    // The same blocks undamaged are taken.
    sim::library lib(sim::camera_module{}, {.persistent_data = persistent_data_of(learnt)});
    // This shows that the refusals above come from the damage and not from the way
    // persistent_data_of packs the records.
    const persistent_records restored = af_records_of(lib.export_data());
    EXPECT_EQ(restored.data, learnt.data);
    EXPECT_EQ(restored.parameters, learnt.parameters);
}

}  // namespace
}  // namespace zeq::test
