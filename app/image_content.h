// What a chip image holds: how much of it is used (bytes that are not FFh),
// where its erased (FFh) tail begins, and the patterns of a read that did not
// read the firmware. One log line after the fingerprint line of every read
// that saved its image, and in the terminal's `inspect`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zjig {

// The patterns of a read that did not read the firmware.
enum class ContentPattern {
    None,         // an image with content
    Empty,        // no bytes at all
    AllErased,    // every byte FFh
    AllZero,      // every byte 00h
    OneByte,      // one other byte value through the whole image (two bytes or more)
    HalvesEqual,  // the second half repeats the first (an even size)
};

struct ImageContent {
    uint64_t size = 0;
    uint64_t used = 0;        // bytes that are not FFh
    uint64_t erasedFrom = 0;  // where the FFh tail begins; size when the last byte is used
    ContentPattern pattern = ContentPattern::None;
    uint8_t byte = 0;  // the value of AllErased, AllZero and OneByte
};

ImageContent AnalyseImage(const uint8_t* data, size_t size);

// The line, with its line feed:
//   "Content: 61440 of 65536 bytes used (not FFh); erased (FFh) from 0F000h to the end.\n"
//   "Content: 65536 of 65536 bytes used (not FFh); no erased (FFh) tail.\n"
// or a pattern's warning ("Content: all 65536 bytes are FFh, the image reads
// as erased: if the chip holds firmware, a contact may not touch.\n").
std::string ContentLine(const ImageContent& c);

// A pattern's line is a warning (red); the read that found it stays
// successful.
bool IsContentWarning(const ImageContent& c);

}  // namespace zjig
