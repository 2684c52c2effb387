/*
 * Drives the public calls on a handle from creation to release: argument checks, recording of
 * statistics, export and reuse of persistent data, and coordinate conversion. Most tests run a
 * simulated library and judge it by its status codes, its notes and its log lines. The persistent
 * data tests feed one library's export into the next, so the run counter and the stored blocks
 * show what was taken back. Allocation failures and oversized grids are used to reach handles of
 * which only a part has started.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "frame/coordinate/coordinate.h"
#include "sim/library.h"
#include "tests/support/allocations.h"
#include "tests/support/log.h"
#include "tests/support/notes.h"

namespace zeq {
namespace {

using lines = std::vector<std::string>;

std::string text_of(const oq_data_blob& notes, u16 id) {
    const std::vector<char> text = test::read_record<char>(notes, id);
    return {text.begin(), text.end()};
}

TEST(Handle, NeedsAllThreeLimitsAndAnnouncesItself) {
    const test::captured_log log;
    // Each of the three limits is zero once while the others are valid, so each is shown to be
    // refused by itself, and without a log line.
    EXPECT_EQ(oq_zeq_init(nullptr, nullptr, nullptr, 0, 1, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(oq_zeq_init(nullptr, nullptr, nullptr, 1, 0, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(oq_zeq_init(nullptr, nullptr, nullptr, 1, 1, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(log.lines, lines{});

    const sim::camera_module data = sim::standard_module();
    const sim::library lib(data);
    EXPECT_EQ(log.lines, lines{"1 OQ ZEQ VERSION v2.0_006.010"});
    EXPECT_EQ(text_of(lib.notes(), 118), "v2.0_006.010");
    // The length is given explicitly, so the identifier is compared as 16 characters whether or
    // not a terminator follows it.
    EXPECT_EQ(text_of(lib.notes(), 50), std::string(data.cmc->general->module_id, 16));
    EXPECT_EQ(text_of(lib.notes(), 152), *data.cmc->module_text);
    EXPECT_EQ(test::read_record<u8>(lib.notes(), 10), sim::encode(*data.nvm));
}

// Checks the rules shared by run calls that hand back a pointer to their results. The pointer
// starts at a stale object, so a call that merely left it alone would be noticed.
template <class Input, class Results>
void expect_argument_checks(oq_status (*run)(oq_zeq_handle*, const Input*, Results**),
                            oq_zeq_handle* handle) {
    const Input input{};
    Results stale{};
    Results* results = &stale;
    EXPECT_EQ(run(nullptr, &input, &results), oq_status_bad_argument);
    EXPECT_EQ(results, nullptr);
    EXPECT_EQ(run(handle, &input, nullptr), oq_status_bad_argument);
    const bool input_is_optional = std::is_same_v<Input, oq_zeq_gbce_input>;
    // Only the gbce call may go without input. It may still fail for want of a frame, so the check
    // asks only that the status is not a bad argument.
    EXPECT_EQ(run(handle, nullptr, &results) != oq_status_bad_argument, input_is_optional);
}

TEST(Handle, RunCallsRefuseNullArgumentsAndClearTheResult) {
    const sim::library lib;
    expect_argument_checks(oq_zeq_ae_run, lib.handle());
    expect_argument_checks(oq_zeq_af_run, lib.handle());
    expect_argument_checks(oq_zeq_af_bracket, lib.handle());
    expect_argument_checks(oq_zeq_awb_run, lib.handle());
    expect_argument_checks(oq_zeq_gbce_run, lib.handle());
    expect_argument_checks(oq_zeq_pa_run, lib.handle());
    oq_zeq_scene scene = oq_zeq_scene_baby;
    EXPECT_EQ(oq_zeq_dsd_run(lib.handle(), nullptr, &scene), oq_status_bad_argument);
    // Scene detection writes a plain value rather than a pointer, and a refused call leaves that
    // value as it was.
    EXPECT_EQ(scene, oq_zeq_scene_baby);
    EXPECT_EQ(oq_zeq_statistics_set(lib.handle(), nullptr), oq_status_bad_argument);
    EXPECT_EQ(oq_zeq_get_zeqd_data(lib.handle(), nullptr), oq_status_bad_argument);
}

TEST(Handle, BracketNeedsNoFrameAndPointsAtItsResultsEvenWhenRefused) {
    const sim::library lib;
    oq_zeq_af_bracket_input input{};
    input.af_results.next_lens_position = 200;
    oq_zeq_af_bracket_results* results = nullptr;
    // Thirteen positions are too many, but the results pointer is set all the same. It is kept
    // here to show that the next call answers with the same record.
    input.position_count = 13;
    EXPECT_EQ(oq_zeq_af_bracket(lib.handle(), &input, &results), oq_status_bad_argument);
    ASSERT_NE(results, nullptr);
    const oq_zeq_af_bracket_results* const record = results;

    input.position_count = 3;
    results = nullptr;
    EXPECT_EQ(oq_zeq_af_bracket(lib.handle(), &input, &results), oq_status_ok);
    EXPECT_EQ(results, record);
    // The middle one of three positions is the lens position that the focus results ask for next.
    EXPECT_EQ(results->lens_positions[1], 200);
}

TEST(Handle, RefusedStatisticsAreStillRecordedWithoutAddressesOrPadding) {
    const sim::library lib(sim::camera_module{}, {.max_exposures = 1});
    sim::frame shot = sim::uniform_frame(2, 1, sim::cell_of(1, 2, 3, 4));
    shot.applied.ae->weights = {1, 2, 15};
    oq_zeq_exposure_parameters& exposure = shot.applied.ae->exposures[0].parameters;
    // Every byte is set, padding included, so padding copied into the record would show up as
    // ones.
    std::fill_n(reinterpret_cast<u8*>(&exposure), sizeof(exposure), u8{1});
    std::array<u32, 2> bins{5, 6};
    // The six pointers between the bin count and the last six values are the addresses that must
    // not reach the record.
    const oq_zeq_histogram histogram{1,       2,       3,           4,       2,       bins.data(),
                                     nullptr, nullptr, bins.data(), nullptr, nullptr, 11,
                                     12,      13,      14,          15,      16};
    const std::array histograms{&histogram, &histogram};
    sim::statistics_view view(shot);
    view.statistics.histograms = histograms.data();
    // Two histograms are handed to a library created for a single exposure.
    view.statistics.histogram_count = 2;
    EXPECT_EQ(oq_zeq_statistics_set(lib.handle(), &view.statistics), oq_status_ok);

    EXPECT_EQ(test::read_record<u8>(lib.notes(), 146), (sim::bytes{2, 1, 3, 2, 4, 2, 1, 3, 2, 4}));
    EXPECT_EQ(test::read_record<u16>(lib.notes(), 129), (std::vector<u16>{2, 1}));
    EXPECT_EQ(test::read_record<u8>(lib.notes(), 136), (sim::bytes{15, 15}));
    // Of the 28 stored bytes, 21 to 23 are padding and must read zero although the source held
    // ones there.
    sim::bytes stored_exposure(28, 1);
    std::fill_n(&stored_exposure[21], 3, u8{0});
    EXPECT_EQ(test::read_record<u8>(lib.notes(), 130), stored_exposure);
    sim::bytes stored_header;
    // The six zeros stand where the pointers were; the values on either side are kept.
    sim::append(stored_header, 1, 2, 3, 4, 2, 0, 0, 0, 0, 0, 0, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(test::read_record<u8>(lib.notes(), 131), stored_header);
    EXPECT_EQ(test::read_record<u32>(lib.notes(), 135), (std::vector<u32>{5, 6}));
    // A channel without bins leaves its record empty.
    EXPECT_EQ(test::read_record<u32>(lib.notes(), 133).size(), 0u);

    const oq_zeq_af_input input{};
    oq_zeq_af_results* results = nullptr;
    // The set call answered ok, so the refusal only shows here: there is no accepted frame for
    // auto focus to work on.
    EXPECT_EQ(oq_zeq_af_run(lib.handle(), &input, &results), oq_status_missing_data);
}

TEST(Handle, GridsWithoutCellsLeaveNoRecords) {
    const sim::library lib(sim::camera_module{});
    const sim::frame shot = sim::uniform_frame(2, 1, sim::cell_of(1, 2, 3, 4));
    sim::statistics_view view(shot);
    view.rgbs_grids[0].cells = nullptr;
    view.weights.weights = nullptr;
    // Missing cells and weights do not fail the call. They only leave out the records of the two
    // grids, while the exposure is still recorded below.
    EXPECT_EQ(oq_zeq_statistics_set(lib.handle(), &view.statistics), oq_status_ok);
    for (const u16 id : std::array<u16, 2>{146, 136})
        EXPECT_TRUE(test::read_record<u8>(lib.notes(), id).empty());
    for (const u16 id : std::array<u16, 2>{129, 137})
        EXPECT_TRUE(test::read_record<u16>(lib.notes(), id).empty());
    EXPECT_EQ(test::read_record<u8>(lib.notes(), 130).size(), 28u);
}

u32 run_counter_of(const sim::bytes& exported) {
    // The checked access throws when the export holds no counter, which fails the test instead of
    // reading past an empty vector.
    return test::read_record<u32>(sim::blob_of(exported), 1).at(0);
}

TEST(PersistentData, EveryExportHoldsOneCurrentSet) {
    sim::library lib;
    const sim::bytes first = lib.export_data();
    // Repeated exports must neither append a second set nor advance the counter. Only the restart
    // below moves it on, from 1 to 2.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(lib.export_data(), first);
    lib.restart();

    // Capturing starts after the restart, so that the lines of the new handle's creation are not
    // among those compared.
    const test::captured_log log;
    const sim::bytes second = lib.export_data();
    EXPECT_EQ(run_counter_of(first), 1u);
    EXPECT_EQ(run_counter_of(second), 2u);
    EXPECT_EQ(log.lines, (lines{"1 Enter oq_zeq_get_zeqd_data()",
                                "1 Out-zeqd data size: " + std::to_string(second.size())}));
}

// The stored records in their order, and the two tag records as words.
TEST(PersistentData, ExportAfterCreationHoldsTheTagsAndTheInitialBlocks) {
    const sim::bytes exported = sim::library().export_data();
    std::vector<u16> ids;
    // Records begin at byte 24. Each opens with an 8 byte header that has the size in its first
    // four bytes and the id in its last two. The size counts the header, and the next record
    // starts at a multiple of 8, so a size of 12 leads 16 bytes on.
    for (size_t record = 24; record + 8 <= exported.size();) {
        u32 size = 0;
        u16 id = 0;
        std::memcpy(&size, &exported[record], sizeof(size));
        std::memcpy(&id, &exported[record + 6], sizeof(id));
        ids.push_back(id);
        record += round_up(size_t{size}, 8);
    }
    EXPECT_EQ(ids, (std::vector<u16>{1, 4, 2, 3, 6, 5}));

    const auto words_of = [&](u16 id) {
        const sim::bytes bytes = test::read_record<u8>(sim::blob_of(exported), id);
        std::vector<u32> words(bytes.size() / sizeof(u32));
        std::memcpy(words.data(), bytes.data(), words.size() * sizeof(u32));
        return words;
    };
    EXPECT_EQ(words_of(4), (std::vector<u32>{0x140827, 0x140827}));
    EXPECT_EQ(words_of(6), (std::vector<u32>{0x141030, 0}));
    EXPECT_EQ(test::read_record<u8>(sim::blob_of(exported), 5).size(), 40u);
    EXPECT_FALSE(test::read_record<u8>(sim::blob_of(exported), 2).empty());
    EXPECT_FALSE(test::read_record<u8>(sim::blob_of(exported), 3).empty());
}

TEST(PersistentData, ExportIsNotReadyWhenItsMemoryWasShort) {
    const auto create = [] {
        return oq_zeq_init(nullptr, nullptr, nullptr, 8, 8, 1, nullptr, nullptr);
    };
    // A full run without failures counts the allocations, so that the last one can be singled out
    // without a fixed number that would go stale.
    const size_t allocations = test::allocations_in([&] { oq_zeq_deinit(create()); });
    // The handle comes first, then the stored records; the container for the export comes last.
    for (const size_t successes : {size_t{1}, allocations - 1}) {
        // One success leaves only the handle itself; one less than the total fails just the export
        // container.
        test::fail_allocation_after(successes);
        oq_zeq_handle* const handle = create();
        // Confirms that an allocation really failed, and ends the failures before the log and the
        // checks need memory of their own.
        ASSERT_TRUE(test::end_allocation_failure());

        const test::captured_log log;
        oq_data_blob blob{};
        // Creation still returned a handle, so the shortage is reported by the export and not by
        // oq_zeq_init.
        EXPECT_EQ(oq_zeq_get_zeqd_data(handle, &blob), oq_status_not_ready);
        EXPECT_EQ(log.lines, (lines{"1 Enter oq_zeq_get_zeqd_data()",
                                    "0 Out-zeqd handler is not initialized!"}));
        oq_zeq_deinit(handle);
    }
}

// The focus blocks grow with the lens's range, which may reach the largest position there is.
TEST(PersistentData, TheLongestLensRangeIsExportedWholeAndTakenBack) {
    sim::camera_module module = sim::standard_module();
    module.cmc->optomechanics->lens_range_upper_limit = 65535;
    sim::library lib(module);
    const sim::bytes first = lib.export_data();
    ASSERT_GT(first.size(), 160u * 1024);
    const sim::bytes block_1 = test::read_record<u8>(sim::blob_of(first), 2);
    const sim::bytes block_2 = test::read_record<u8>(sim::blob_of(first), 3);

    lib.restart();
    // Sizes alone would not show a damaged block, so both focus blocks are compared byte by byte
    // with those of the first run.
    const sim::bytes second = lib.export_data();
    EXPECT_EQ(second.size(), first.size());
    EXPECT_EQ(test::read_record<u8>(sim::blob_of(second), 2), block_1);
    EXPECT_EQ(test::read_record<u8>(sim::blob_of(second), 3), block_2);
}

// Statistics grids of this width cannot be analysed, so auto exposure does not start.
sim::library library_without_exposure(const test::notes& stored) {
    const oq_data_blob blob = oq_mkn_prepare(stored.handle, 0);
    const std::span<const u8> content = bytes_at(blob.data, blob.size);
    // The content is copied into the new library's options, so the caller may go on adding notes
    // to the stored set.
    return sim::library(
        sim::camera_module{},
        {.max_grid_width = 65536, .persistent_data = {content.begin(), content.end()}});
}

TEST(PersistentData, AlgorithmThatDidNotStartPassesItsRecordsOn) {
    const test::notes stored;
    // Two words where the counter is a single one: the record is not taken as a counter, and
    // counting begins again at 1.
    add_note(stored.handle, note{1}, std::array<u32, 2>{7, 7});
    // Records 5 and 6 have the 40 and 8 bytes they also have in a fresh export, but filled with
    // values that tell them apart from newly made ones.
    add_note(stored.handle, note{5}, sim::bytes(40, 3));
    add_note(stored.handle, note{6}, sim::bytes(8, 4));
    const sim::bytes exported = library_without_exposure(stored).export_data();
    EXPECT_EQ(run_counter_of(exported), 1u) << "a counter of the wrong size counts as absent";
    EXPECT_EQ(test::read_record<u8>(sim::blob_of(exported), 5), sim::bytes(40, 3));
    EXPECT_EQ(test::read_record<u8>(sim::blob_of(exported), 6), sim::bytes(8, 4));

    // The export has room for whatever it passes on.
    add_note(stored.handle, note{5}, sim::bytes(160 * 1024, 5));
    const sim::bytes passed_on = library_without_exposure(stored).export_data();
    EXPECT_EQ(test::read_record<u8>(sim::blob_of(passed_on), 5), sim::bytes(160 * 1024, 5));
}

TEST(Handle, RunCallsOfAlgorithmsThatDidNotStartAnswerMissingData) {
    const test::notes stored;
    const sim::library lib = library_without_exposure(stored);
    const oq_zeq_ae_input ae_input{};
    oq_zeq_ae_results stale{};
    oq_zeq_ae_results* ae_results = &stale;
    EXPECT_EQ(oq_zeq_ae_run(lib.handle(), &ae_input, &ae_results), oq_status_missing_data);
    // The pointer is cleared although the arguments were valid, so a caller cannot mistake earlier
    // results for new ones.
    EXPECT_EQ(ae_results, nullptr);

    const oq_zeq_pa_input pa_input{};
    oq_zeq_pa_results stale_pa{};
    oq_zeq_pa_results* pa_results = &stale_pa;
    EXPECT_EQ(oq_zeq_pa_run(lib.handle(), &pa_input, &pa_results), oq_status_missing_data);
    EXPECT_EQ(pa_results, nullptr);
}

TEST(Coordinates, TruncateTowardZeroAndSurviveExtremeSystems) {
    // The bounds are given as top, left, bottom and right, so this system spans the whole 32 bit
    // range horizontally.
    constexpr oq_coordinate_system widest{0, INT32_MIN, 1, INT32_MAX};
    const struct {
        oq_coordinate_system source;
        oq_coordinate_system target;
        i32 x;
        i32 expected;
    } cases[] = {
        {internal_system, {0, 0, 480, 640}, 4096, 320},
        {{0, 100, 1000, 1100}, {0, 0, 100, 100}, 55, -4},
        {internal_system, {0, 640, 480, 0}, 2048, 480},
        {{0, 5, 0, 5}, {0, 30, 100, 100}, 77, 30},
        {widest, widest, INT32_MAX - 1, INT32_MAX - 1},
        {{0, 0, 1, 1}, widest, INT32_MAX, INT32_MAX},
    };
    // In the second case -45 * 100 / 1000 is -4.5 and becomes -4, where rounding down would give
    // -5. The third target runs from 640 to 0 and mirrors: 640 - 160 = 480. A source without width
    // maps to the target's left edge, 30, and the last result is held at the largest 32 bit value.
    for (const auto& each : cases) {
        EXPECT_EQ(oq_coordinate_convert(&each.source, &each.target, {each.x, 0}).x, each.expected);
    }
}

TEST(Coordinates, RectanglesAndFacesUseEachAxisOwnScale) {
    const oq_coordinate_system source = grid_system(10, 10);
    const oq_coordinate_system target = grid_system(20, 30);
    oq_coordinate_rect rect{1, 2, 3, 4};
    // Input and output are the same rectangle, so converting in place has to work. Horizontal
    // edges double and vertical ones triple.
    oq_coordinate_convert_rect(&source, &rect, &target, &rect);
    EXPECT_EQ((std::array{rect.left, rect.top, rect.right, rect.bottom}),
              (std::array{2, 6, 6, 12}));
    // Between identical systems even one without extent changes nothing.
    const oq_coordinate_system point{};
    oq_coordinate_rect copy{};
    oq_coordinate_convert_rect(&point, &rect, &point, &copy);
    EXPECT_EQ(copy.bottom, 12);

    using words = std::array<i32, 25>;
    // With every word set to 1, a converted face shows which of its 25 words are scaled
    // horizontally (2), which vertically (3), and which are left alone (1).
    words ones{};
    ones.fill(1);
    auto face = std::bit_cast<oq_zeq_face>(ones);
    oq_zeq_face_list list{-1, &face};
    // A negative count is handed back and the face stays untouched; had it been scaled here
    // already, the second call would leave 4 and 9.
    EXPECT_EQ(oq_coordinate_convert_faces(&list, &source, &target), -1);
    list.face_count = 1;
    EXPECT_EQ(oq_coordinate_convert_faces(&list, &source, &target), 1);
    EXPECT_EQ(std::bit_cast<words>(face),
              (words{2, 3, 2, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 2, 3, 1, 2, 3, 1, 1, 1, 1}));
}

}  // namespace
}  // namespace zeq
