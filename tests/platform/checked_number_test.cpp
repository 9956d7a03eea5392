/*
 * Number parsing takes the whole text within the requested type's range, or gives a result that
 * tests false.
 */
#include "platform/os/checked_number.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using platform::parse_number;

TEST(CheckedNumber, WholeTextInRangeOnly) {
    EXPECT_EQ(parse_number<int>("42"), 42);
    EXPECT_EQ(parse_number<std::int16_t>("-32768"), -32768);
    EXPECT_EQ(parse_number<std::uint16_t>("65535"), 65535);
    for (const char* bad : {"", " 5", "5 ", "4x", "+5", "0x10", "99999999999"})
        EXPECT_FALSE(parse_number<int>(bad)) << '"' << bad << '"';
    // One past the 16-bit maximum, 32767: refused rather than wrapped to -32768.
    EXPECT_FALSE(parse_number<std::int16_t>("32768"));
    EXPECT_FALSE(parse_number<unsigned>("-1"));
}

}  // namespace
