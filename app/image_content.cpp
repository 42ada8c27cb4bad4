/*
 * Analyses an image in one pass, counting the bytes that are not FFh, finding where the FFh tail
 * starts and whether every byte has one value. A second check looks for equal halves. ContentLine
 * turns the result into a log line, with a fixed warning for each pattern or the used and erased
 * summary. IsContentWarning marks every pattern line as a warning.
 */
#include "app/image_content.h"

#include <cstring>

#include "app/log.h"

namespace zjig {

ImageContent AnalyseImage(const uint8_t* data, size_t size) {
    ImageContent c;
    c.size = size;
    if (size == 0) {
        c.pattern = ContentPattern::Empty;
        return c;
    }
    bool oneValue = true;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != 0xFF) {
            ++c.used;
            // erasedFrom ends one past the last byte that is not FFh: in a 65536-byte image whose
            // last such byte is at EFFFh it becomes F000h (61440), and an all-FFh image leaves it
            // 0.
            c.erasedFrom = i + 1;
        }
        if (data[i] != data[0]) oneValue = false;
    }
    // The single value is checked first because an even-sized image of one value would also have
    // equal halves.
    if (oneValue) {
        c.byte = data[0];
        if (c.byte == 0xFF)
            c.pattern = ContentPattern::AllErased;
        else if (c.byte == 0x00)
            c.pattern = ContentPattern::AllZero;
        else if (size >= 2)
            c.pattern = ContentPattern::OneByte;
    } else if (size % 2 == 0 && std::memcmp(data, data + size / 2, size / 2) == 0) {
        c.pattern = ContentPattern::HalvesEqual;
    }
    return c;
}

namespace {

// An offset as the log writes offsets: "0F000h".
std::string Offset(uint64_t offset) {
    std::string text;
    // Offsets beyond 32 bits print their high half ahead of eight low digits, so no digits are
    // lost.
    if (offset > 0xFFFFFFFFu) {
        text = HexText(static_cast<uint32_t>(offset >> 32), 1) +
               HexText(static_cast<uint32_t>(offset), 8);
    } else {
        text = HexText(static_cast<uint32_t>(offset), 5);
    }
    return text + "h";
}

// "all 65536 bytes are" or "the only byte is".
std::string EveryByte(uint64_t size) {
    return size == 1 ? "the only byte is" : "all " + std::to_string(size) + " bytes are";
}

}  // namespace

std::string ContentLine(const ImageContent& c) {
    // Used only by the OneByte line.
    const std::string value = HexText(c.byte, 2) + "h";
    switch (c.pattern) {
        case ContentPattern::Empty: return "Content: the image is empty (0 bytes).\n";
        case ContentPattern::AllErased:
            return "Content: " + EveryByte(c.size) +
                   " FFh, the image reads as erased: if the chip holds firmware, a contact may "
                   "not touch.\n";
        case ContentPattern::AllZero:
            return "Content: " + EveryByte(c.size) + " 00h: a data line may be held low.\n";
        case ContentPattern::OneByte:
            return "Content: " + EveryByte(c.size) + " " + value +
                   ": one byte value repeated through the whole image is not firmware.\n";
        case ContentPattern::HalvesEqual:
            return "Content: the second half (from " + Offset(c.size / 2) +
                   ") equals the first: a chip read beyond its size, or an address line that "
                   "does not connect.\n";
        case ContentPattern::None: break;
    }
    std::string line = "Content: " + std::to_string(c.used) + " of " + std::to_string(c.size) +
                       (c.size == 1 ? " byte" : " bytes") + " used (not FFh); ";
    // With the None pattern at least one byte is not FFh. erasedFrom below size means an FFh tail
    // exists, while erasedFrom equal to size means the last byte is used.
    if (c.erasedFrom < c.size)
        line += "erased (FFh) from " + Offset(c.erasedFrom) + " to the end.\n";
    else
        line += "no erased (FFh) tail.\n";
    return line;
}

// Every pattern, including Empty, is a warning; only None is not.
bool IsContentWarning(const ImageContent& c) { return c.pattern != ContentPattern::None; }

}  // namespace zjig
