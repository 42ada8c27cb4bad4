// The fingerprint of a chip image: its size, CRC-32 and SHA-256, logged in one
// black line after every read that saved its file and every write that
// verified, so that dumps can be compared across work orders.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zjig {

struct Program;

struct ImageFingerprint {
    uint64_t size = 0;
    uint32_t crc32 = 0;  // zlib's CRC-32 (the one of zip and PNG)
    std::array<uint8_t, 32> sha256{};
};

// Computes the fingerprint piece by piece.
class FingerprintBuilder {
public:
    FingerprintBuilder();
    ~FingerprintBuilder();
    FingerprintBuilder(const FingerprintBuilder&) = delete;
    FingerprintBuilder& operator=(const FingerprintBuilder&) = delete;
    void Add(const uint8_t* data, size_t size);
    ImageFingerprint Finish();

private:
    struct State;
    State* state_;
};

ImageFingerprint FingerprintOf(const uint8_t* data, size_t size);
// The fingerprint of a file's whole content; nullopt when it cannot be read
// (why, when given, receives the system's reason). content, when given,
// receives the bytes as they were read.
std::optional<ImageFingerprint> FingerprintOfFile(const std::string& path,
                                                  std::string* why = nullptr,
                                                  std::vector<uint8_t>* content = nullptr);

// "Image 131072 bytes, CRC32 1A2B3C4D, SHA-256 9f86...\n" (the full SHA-256
// in lowercase hex).
std::string FingerprintLine(const ImageFingerprint& f);

// Logs the line of an image that was written and verified.
void LogImageFingerprint(Program& p, const uint8_t* data, size_t size);
// The end of every read that saved its image into ImageFile: the file is
// flushed to the disk and closed, then read back as it lies on the disk. Only
// then does the log say so: successLine (the family's own, blue; none when
// empty), the fingerprint line (black) and the content line of what was read
// back (app/image_content.h: black, red for a pattern of a read that did not
// read the firmware, which still leaves the read successful); true. A file that cannot be
// flushed, closed or read back: a red line and the file's path with the
// system's reason, no success line, false; the family then ends the read as
// a failure ('O').
bool ConfirmSavedImage(Program& p, const std::string& successLine);

}  // namespace zjig
