// Fuzz target: the EDID summary and dump of a block as it comes from an
// EEPROM or a file (any length; the EEPROM holds 256 bytes, the base block
// is the first 128).
//
// Input: the bytes.
// Properties: a base block is decoded exactly when 128 bytes or more begin
// with the header 00 FF FF FF FF FF FF 00; its manufacturer is three
// letters A-Z or '?', its checksum verdict is the sum of bytes 0-127 and the
// byte it proposes makes that sum 0; the summary is one line of printable
// text (the panel's name cannot break the log into lines of its own); the
// write warning is empty exactly for a decoded block with a good checksum;
// a dump line is ':' and 32 hex digits, a space and 16 characters.
#include <cstdint>
#include <span>
#include <string>

#include "chips/edid/edid.h"
#include "tests/fuzz/support/answer_jig.h"

using namespace zjig;
using namespace zjig::fuzz;

namespace {

bool DumpChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
           c == '_';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    static const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    const bool base = size >= 128 && std::equal(header, header + 8, data);

    const auto info = DecodeEdidBase(bytes);
    if (info.has_value() != base) PropertyFailed("a base block decoded without its header");
    if (EdidHasHeader(bytes) != (size >= 8 && std::equal(header, header + 8, data)))
        PropertyFailed("the header test is wrong");
    const std::string warning = EdidWriteWarning(bytes);
    if (info) {
        unsigned sum = 0;
        for (size_t i = 0; i < 128; ++i) sum += data[i];
        if (info->checksumOk != (sum % 256 == 0)) PropertyFailed("the checksum verdict is wrong");
        if ((sum - data[127] + info->correctChecksum) % 256 != 0)
            PropertyFailed("the proposed checksum byte is wrong");
        if (info->manufacturer.size() != 3) PropertyFailed("a manufacturer not of 3 letters");
        for (char c : info->manufacturer)
            if (!(c >= 'A' && c <= 'Z') && c != '?') PropertyFailed("a manufacturer letter");
        if (info->year != 1990 + data[17]) PropertyFailed("the year is wrong");
        const std::string line = EdidSummaryLine(*info);
        if (line.empty() || line.back() != '\n') PropertyFailed("the summary is no line");
        for (size_t i = 0; i + 1 < line.size(); ++i)
            if (static_cast<unsigned char>(line[i]) < 0x20 ||
                static_cast<unsigned char>(line[i]) >= 0x7F)
                PropertyFailed("the summary holds an unprintable byte");
        if (warning.empty() != info->checksumOk) PropertyFailed("the write warning is wrong");
    } else if (warning.empty()) {
        PropertyFailed("no warning for a block without a base block");
    }

    for (size_t at = 0; at + 16 <= size && at < 256; at += 16) {
        const std::string line = EdidDumpLine(data + at);
        static const char digits[] = "0123456789ABCDEF";
        if (line.size() != 51 || line[0] != ':' || line[33] != ' ' || line[50] != '\n')
            PropertyFailed("a dump line of the wrong shape");
        for (size_t k = 0; k < 16; ++k) {
            if (line[1 + 2 * k] != digits[data[at + k] >> 4] ||
                line[2 + 2 * k] != digits[data[at + k] & 15])
                PropertyFailed("a dump line's digits are wrong");
            const char c = line[34 + k];
            if (!DumpChar(c) ||
                (DumpChar(static_cast<char>(data[at + k])) && c != static_cast<char>(data[at + k])))
                PropertyFailed("a dump line's characters are wrong");
        }
    }
    return 0;
}
