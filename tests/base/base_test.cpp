/*
 * Pins down how basic helpers behave at their limits: conversions at the ends of the number range,
 * byte readers and writers at the end of their span, and blocks that carve arrays out of one
 * allocation. The block tests go through create_table, which gives a table its rows and each row
 * its values. An injected allocation failure must be ended again before other code allocates.
 */
#include <gtest/gtest.h>

#include <array>

#include "base/block.h"
#include "base/bytes.h"
#include "base/convert.h"
#include "tests/support/allocations.h"

namespace zeq {
namespace {

TEST(Convert, FloatsSaturateAndNanGivesZero) {
    EXPECT_EQ(trunc_to<i32>(-2.9f), -2);
    EXPECT_EQ(trunc_to<i32>(2147483520.0f), 2147483520);
    EXPECT_EQ(trunc_to<i32>(2147483648.0f), INT32_MAX);
    EXPECT_EQ(trunc_to<i32>(-INFINITY), INT32_MIN);
    EXPECT_EQ(trunc_to<u32>(4e9), 4000000000u);
    EXPECT_EQ(trunc_to<u8>(254.9f), 254);
    EXPECT_EQ(trunc_to<u8>(-0.5f), 0);
    EXPECT_EQ(trunc_to<i16>(NAN), 0);
    EXPECT_EQ(round_to<i32>(2.5f), 3);
    EXPECT_EQ(round_to<i32>(-2.5f), -3);
    EXPECT_EQ(round_to<i32>(NAN), 0);
}

TEST(Convert, IntegersSaturateOrWrapAsAsked) {
    EXPECT_EQ(saturate_to<u16>(-1), 0);
    EXPECT_EQ(saturate_to<i32>(u32{0x80000000}), INT32_MAX);
    EXPECT_EQ(wrapping_add(INT32_MAX, 1), INT32_MIN);
    // As int, to which u16 is promoted, 65535 * 65535 would overflow; its low 16 bits are 1.
    EXPECT_EQ(wrapping_mul(u16{65535}, u16{65535}), 1);
}

TEST(Bytes, ReaderStopsForGoodAtTheFirstFieldThatDoesNotFit) {
    const std::array<u8, 7> bytes{1, 0x34, 0x12, 0xFF, 0xFF, 9, 9};
    byte_reader reader{bytes};
    u8 first = 0;
    u16 unaligned = 0;
    i16 negative = 0;
    u32 too_long = 77;
    read_fields(reader, first, unaligned, negative, too_long);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(unaligned, 0x1234);
    EXPECT_EQ(negative, -1);
    // Two bytes are left for a field of four, so the 77 stays, and the later one-byte read gives 0
    // although it would fit.
    EXPECT_EQ(too_long, 77u);
    EXPECT_TRUE(reader.failed);
    EXPECT_EQ(read_value<u8>(reader), 0);
}

TEST(Bytes, WriterNeverPassesTheEnd) {
    std::array<u8, 6> bytes{7, 7, 7, 7, 7, 7};
    byte_writer writer{std::span(bytes).first(5)};
    write_fields(writer, u16{0x1234});
    write_zeros(writer, 1);
    write_fields(writer, u32{1});
    EXPECT_TRUE(writer.failed);
    // The refused u32 leaves no partial bytes, and the sixth byte lies outside the span.
    EXPECT_EQ(bytes, (std::array<u8, 6>{0x34, 0x12, 0, 7, 7, 7}));
}

struct row {
    i32 preset = 5;
    std::span<u16> values;
};

struct table {
    std::span<row> rows;
};

table* create_table(u32 rows, u32 width, u32 height) {
    return block_create<table>([&](table& state, block_carver& block) {
        state.rows = block.take_each<row>(
            rows, [&](row& record) { record.values = block.take<u16>(width, height); });
    });
}

TEST(Block, CarvesAlignedZeroedDisjointArraysFromOneAllocation) {
    table* state = nullptr;
    EXPECT_EQ(test::allocations_in([&] { state = create_table(3, 7, 5); }), 1u);
    ASSERT_EQ(state->rows.size(), 3u);
    for (row& record : state->rows) {
        EXPECT_EQ(record.preset, 5);
        EXPECT_EQ(record.values.size(), 35u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(record.values.data()) % block_alignment, 0u);
        // Overwriting the values exposes an overlap, since a later row would no longer read 0.
        for (u16& value : record.values) EXPECT_EQ(std::exchange(value, u16{0xFFFF}), 0);
    }
    block_destroy(state);
}

TEST(Block, RefusesSizesThatOverflowAndSurvivesLackOfMemory) {
    EXPECT_EQ(create_table(1, 0x80000000, 0x80000000), nullptr);
    // 0x10000 * 0x100 * 0x100 is 2^32, which a 32-bit product would turn into 0.
    EXPECT_EQ(create_table(0x10000, 0x100, 0x100), nullptr);
    test::fail_allocation_after(0);
    table* const state = create_table(1, 1, 1);
    EXPECT_TRUE(test::end_allocation_failure());
    EXPECT_EQ(state, nullptr);
}

}  // namespace
}  // namespace zeq
