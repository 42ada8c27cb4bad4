// The fingerprint of a chip image: its size, CRC-32 and SHA-256, logged in one
// black line after every read that saved its file and every write that
// verified, so that dumps can be compared across work orders.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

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
// The fingerprint of a file's whole content; nullopt when it cannot be read.
std::optional<ImageFingerprint> FingerprintOfFile(const std::string& path);

// "Image 131072 bytes, CRC32 1A2B3C4D, SHA-256 9f86...\n" (the full SHA-256
// in lowercase hex).
std::string FingerprintLine(const ImageFingerprint& f);

// Logs the line of an image that was written and verified.
void LogImageFingerprint(Program& p, const uint8_t* data, size_t size);
// Logs the line of a saved file as it lies on disk (a read's image); when the
// file cannot be read back, a red line says so and false is returned.
bool LogFileFingerprint(Program& p, const std::string& path);

}  // namespace zjig
