// Comparing two chip images: the ranges of offsets where they differ, and the
// log lines that report them (the first 32 ranges, then how many more).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zjig {

// Offsets first..last (both included) differ.
struct DifferingRange {
    size_t first = 0;
    size_t last = 0;
    bool operator==(const DifferingRange&) const = default;
};

// The ranges where a and b differ, in order; where one image is longer, its
// tail beyond the other is one differing range.
std::vector<DifferingRange> DifferingRanges(const std::vector<uint8_t>& a,
                                            const std::vector<uint8_t>& b);

inline constexpr size_t kRangesShown = 32;

// One line per range, "  0x001F0-0x001FF (16 bytes)\n" ("  0x00040 (1 byte)\n"
// for a single byte), the first kRangesShown of them, then
// "  ... and N more ranges\n" when there are more.
std::string DifferingRangeLines(const std::vector<DifferingRange>& ranges);

// Total bytes in the ranges.
size_t DifferingBytes(const std::vector<DifferingRange>& ranges);

}  // namespace zjig
