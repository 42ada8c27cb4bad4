// The differing ranges of two images and the lines that report them.
#include "app/image_compare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zjig {
namespace {

using Bytes = std::vector<uint8_t>;
using Ranges = std::vector<DifferingRange>;

// Each case is checked with the images in both orders, so the ranges must not depend on which
// image comes first. Ranges are inclusive first and last offsets, and bytes past the end of the
// shorter image count as differing.
TEST(ImageCompare, DifferingRanges) {
    const struct {
        const char* name;
        Bytes a, b;
        Ranges ranges;
    } cases[] = {
        {"equal", {1, 2, 3}, {1, 2, 3}, {}},
        {"both empty", {}, {}, {}},
        {"one byte", {1, 2, 3}, {1, 9, 3}, {{1, 1}}},
        {"adjacent bytes make one range", {1, 2, 3, 4}, {9, 9, 9, 4}, {{0, 2}}},
        {"gaps split ranges", {1, 2, 3, 4, 5}, {9, 2, 9, 9, 5}, {{0, 0}, {2, 3}}},
        {"last byte", {1, 2, 3}, {1, 2, 4}, {{2, 2}}},
        {"longer second image: its tail", {1, 2}, {1, 2, 3, 4}, {{2, 3}}},
        {"longer first image: its tail", {1, 2, 3}, {1}, {{1, 2}}},
        {"a tail joins a difference before it", {1, 2}, {1, 9, 3}, {{1, 2}}},
        {"empty against bytes", {}, {7, 7}, {{0, 1}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DifferingRanges(c.a, c.b), c.ranges) << c.name;
        EXPECT_EQ(DifferingRanges(c.b, c.a), c.ranges) << c.name << " (swapped)";
    }
}

TEST(ImageCompare, LinesShowTheFirst32RangesThenACount) {
    EXPECT_EQ(DifferingRangeLines({{0x40, 0x40}, {0x1F0, 0x1FF}}),
              "  0x00040 (1 byte)\n  0x001F0-0x001FF (16 bytes)\n");
    EXPECT_EQ(DifferingRangeLines({}), "");

    Bytes a(200, 0), b(200, 0);
    // Ones at offsets 0, 4, …, 156 each have equal bytes on both sides, so each one forms its own
    // single-byte range: 40 in all.
    for (size_t i = 0; i < 40; ++i) b[i * 4] = 1;  // 40 single-byte ranges
    const Ranges ranges = DifferingRanges(a, b);
    ASSERT_EQ(ranges.size(), 40u);
    EXPECT_EQ(DifferingBytes(ranges), 40u);
    const std::string text = DifferingRangeLines(ranges);
    // The 32nd range starts at 31 × 4 = 124 = 0x7C. The 33rd, at 128 = 0x80, must not be printed.
    EXPECT_NE(text.find("  0x0007C (1 byte)\n"), std::string::npos);  // the 32nd
    EXPECT_EQ(text.find("0x00080"), std::string::npos);               // the 33rd
    EXPECT_NE(text.find("  ... and 8 more ranges\n"), std::string::npos);
    // The 32 range lines plus the one count line give 33 newlines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 33);
}

}  // namespace
}  // namespace zjig
