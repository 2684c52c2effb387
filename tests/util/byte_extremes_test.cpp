/*
 * Checks the search for the smallest and largest of sixteen bytes by moving one odd byte through
 * each lane of a register.
 */
#include "util/byte_extremes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace zeq {
namespace {

__m128i as_register(const std::array<u8, 16>& bytes) {
    __m128i value;
    // The array need not have a register's alignment, so its bytes are copied.
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

// One byte stands apart from fifteen of 100, in every lane; bytes above 127 count as large.
TEST(ByteExtremes, FindTheOddByteInAnyLaneAsUnsigned) {
    const struct {
        u8 odd;
        u8 smallest;
        u8 largest;
    } cases[] = {{3, 3, 100}, {0, 0, 100}, {200, 100, 200}, {255, 100, 255}, {100, 100, 100}};
    for (const auto& test : cases) {
        for (size_t lane = 0; lane < 16; ++lane) {
            std::array<u8, 16> bytes{};
            bytes.fill(100);
            bytes[lane] = test.odd;
            EXPECT_EQ(smallest_byte(as_register(bytes)), test.smallest)
                << int{test.odd} << " in lane " << lane;
            EXPECT_EQ(largest_byte(as_register(bytes)), test.largest)
                << int{test.odd} << " in lane " << lane;
        }
    }
}

}  // namespace
}  // namespace zeq
