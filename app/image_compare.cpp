/*
 * Compares two images byte by byte over their common length, merging runs of adjacent differing
 * offsets into inclusive ranges and adding any longer tail as one more range. DifferingRangeLines
 * formats at most kRangesShown of them, and DifferingBytes totals them.
 */
#include "app/image_compare.h"

#include <algorithm>
#include <cstdio>

namespace zjig {

std::vector<DifferingRange> DifferingRanges(const std::vector<uint8_t>& a,
                                            const std::vector<uint8_t>& b) {
    std::vector<DifferingRange> ranges;
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (a[i] == b[i]) continue;
        // Offsets 3, 4 and 5 differing give {3,5}; offsets 3 and 5 give {3,3} and {5,5}.
        if (!ranges.empty() && ranges.back().last + 1 == i)
            ranges.back().last = i;
        else
            ranges.push_back({i, i});
    }
    const size_t longer = std::max(a.size(), b.size());
    if (longer > common) {
        // The tail joins a range that ends just before it: sizes 8 and 10 with offsets 6 and 7
        // differing give {6,9}.
        if (!ranges.empty() && ranges.back().last + 1 == common)
            ranges.back().last = longer - 1;
        else
            ranges.push_back({common, longer - 1});
    }
    return ranges;
}

std::string DifferingRangeLines(const std::vector<DifferingRange>& ranges) {
    std::string text;
    for (size_t i = 0; i < ranges.size() && i < kRangesShown; ++i) {
        const DifferingRange& r = ranges[i];
        // Both ends are included, hence the +1.
        const size_t n = r.last - r.first + 1;
        char line[96];
        if (n == 1)
            std::snprintf(line, sizeof line, "  0x%05zX (1 byte)\n", r.first);
        else
            std::snprintf(line, sizeof line, "  0x%05zX-0x%05zX (%zu bytes)\n", r.first, r.last, n);
        text += line;
    }
    // Forty ranges give 32 lines and then "... and 8 more ranges".
    if (ranges.size() > kRangesShown)
        text += "  ... and " + std::to_string(ranges.size() - kRangesShown) + " more ranges\n";
    return text;
}

size_t DifferingBytes(const std::vector<DifferingRange>& ranges) {
    size_t n = 0;
    // Counts every range, including those not shown.
    for (const auto& r : ranges) n += r.last - r.first + 1;
    return n;
}

}  // namespace zjig
