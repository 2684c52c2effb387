/*
 * Pins down the bytes of the maker-note container and where log messages go. Most container tests
 * add records and compare the whole serialised blob, so damage to a neighbouring record shows as
 * well. A replacement must give the same bytes as a container filled afresh, and a refused record
 * must leave the bytes as they were. The remaining ones read from blobs cut at every length and
 * write from two threads at once.
 */
#include <gtest/gtest.h>

#include <thread>

#include "sim/bytes.h"
#include "tests/support/log.h"
#include "tests/support/notes.h"

namespace zeq {
namespace {

using bytes = std::vector<u8>;

// Returns the status, so that a test can check a refusal or ignore it.
oq_status add_bytes(const test::notes& notes, u16 id, const bytes& payload) {
    return oq_mkn_add_record(notes.handle, oq_mkn_format_bytes, id, payload.data(),
                             saturate_to<u32>(payload.size()), nullptr);
}

// Copies the content, so a result taken earlier stays comparable after more records are added.
bytes serialised(const test::notes& notes) {
    const oq_data_blob blob = oq_mkn_prepare(notes.handle, 0);
    const std::span<const u8> content = bytes_at(blob.data, blob.size);
    return {content.begin(), content.end()};
}

TEST(MakerNote, SerialisesHeaderRecordAndPadding) {
    const test::notes notes;
    add_note(notes.handle, note{0x0102}, std::array<u16, 1>{0xBEEF});
    bytes expected{'O', 'Q', 'M', 'N', 40};
    expected.resize(24);
    // The size of 10 covers the 8 bytes of record header and the payload of 2, but not the padding
    // to 16. The total of 40 in the header does include it.
    expected.insert(expected.end(), {10, 0, 0, 0, 4, 0, 2, 1, 0xEF, 0xBE, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(serialised(notes), expected);
}

TEST(MakerNote, ReplacesByFormatAndNameWhereTheRecordStands) {
    const test::notes notes;
    add_bytes(notes, 1, {1});
    // 257 shares its low byte with 1, so a comparison of only that byte would replace the wrong
    // record. The next note has the name 1 but another format and must survive too.
    add_bytes(notes, 257, {2});
    add_note(notes.handle, note{1}, i32{3});
    add_bytes(notes, 2, {4});
    // Grows, shrinks and empties the first record, so those behind it have to move each time.
    for (const size_t size : {20u, 3u, 0u}) {
        add_bytes(notes, 1, bytes(size, 9));
        add_bytes(notes, 2, {5});
        const test::notes fresh;
        add_bytes(fresh, 1, bytes(size, 9));
        add_bytes(fresh, 257, {2});
        add_note(fresh.handle, note{1}, i32{3});
        add_bytes(fresh, 2, {5});
        EXPECT_EQ(serialised(notes), serialised(fresh)) << size;
    }
}

TEST(MakerNote, RefusesWhatDoesNotFitAndChangesNothing) {
    // Room for the header and exactly one record with 8 bytes of payload.
    const test::notes notes(24 + 16);
    EXPECT_EQ(add_bytes(notes, 1, bytes(8, 1)), oq_status_ok);
    const bytes before = serialised(notes);
    EXPECT_EQ(add_bytes(notes, 1, bytes(9, 2)), oq_status_no_memory);
    // Even an empty record needs its 8 bytes of header.
    EXPECT_EQ(add_bytes(notes, 2, {}), oq_status_no_memory);
    const u32 word = 0;
    // 2^30 words are 2^32 bytes, which is 0 in 32 bits. The refusal must come before any payload
    // is read, as there is only one word.
    EXPECT_EQ(oq_mkn_add_record(notes.handle, oq_mkn_format_u32, 1, &word, 0x40000000, nullptr),
              oq_status_no_memory);
    EXPECT_EQ(oq_mkn_add_record(notes.handle, oq_mkn_format{7}, 1, &word, 1, nullptr),
              oq_status_bad_argument);
    EXPECT_EQ(serialised(notes), before);
    // One byte less than the header needs.
    EXPECT_EQ(oq_mkn_init(0, 23, 0), nullptr);
}

TEST(MakerNote, TruncatedBlobYieldsOnlyWholeRecords) {
    const test::notes notes;
    add_bytes(notes, 1, {1, 2, 3});
    add_bytes(notes, 2, {4, 5});
    const bytes whole = serialised(notes);
    for (size_t size = 0; size <= whole.size(); ++size) {
        const bytes cut(whole.data(), whole.data() + size);
        // The payload ends at 24 + 8 + 3 = 35; the padding after it need not be present. The
        // second record starts at 40 and ends at 50.
        EXPECT_EQ(test::read_record<u8>(sim::blob_of(cut), 1).size(), size >= 35 ? 3u : 0u);
        EXPECT_EQ(test::read_record<u8>(sim::blob_of(cut), 2).size(), size >= 50 ? 2u : 0u);
    }
    // Starts with a size of 7 to show that a failed read resets it.
    oq_mkn_record_header header{7, oq_mkn_format_bytes, 0, 1};
    EXPECT_NE(oq_mkn_get_record(nullptr, 0, &header, nullptr), oq_status_ok);
    EXPECT_EQ(header.size, 0u);
}

TEST(MakerNote, TakesRecordsFromSeveralThreads) {
    const test::notes notes;
    const auto write = [&](u8 id) {
        // Each thread resizes its own record, which shifts the other's while that is being
        // written.
        for (size_t size = 0; size <= 200; ++size) add_bytes(notes, id, bytes(size, id));
    };
    std::thread other(write, u8{1});
    write(2);
    other.join();
    EXPECT_EQ(notes.read<u8>(1), bytes(200, 1));
    EXPECT_EQ(notes.read<u8>(2), bytes(200, 2));
}

TEST(Log, SinkGetsEveryLevelAndStandardErrorOnlyErrors) {
    {
        // The sink is in place only within this block; after it, messages take the default way.
        const test::captured_log log;
        oq_log(oq_log_info, "%s %d", "frame", 7);
        EXPECT_EQ(log.lines, std::vector<std::string>{"1 frame 7"});
    }
    testing::internal::CaptureStderr();
    oq_log(oq_log_info, "quiet");
    oq_log(oq_log_error, "loud");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "loud\n");
}

}  // namespace
}  // namespace zeq
