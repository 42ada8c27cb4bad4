#include "app/fingerprint.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "app/log.h"
#include "app/program.h"

namespace zjig {

struct FingerprintBuilder::State {
    EVP_MD_CTX* sha = nullptr;
    uLong crc = 0;
    uint64_t size = 0;
};

FingerprintBuilder::FingerprintBuilder() : state_(new State) {
    state_->sha = EVP_MD_CTX_new();
    state_->crc = ::crc32(0L, Z_NULL, 0);
    if (!state_->sha || EVP_DigestInit_ex(state_->sha, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(state_->sha);
        delete state_;
        throw std::runtime_error("SHA-256 is not available from libcrypto");
    }
}

FingerprintBuilder::~FingerprintBuilder() {
    EVP_MD_CTX_free(state_->sha);
    delete state_;
}

void FingerprintBuilder::Add(const uint8_t* data, size_t size) {
    state_->size += size;
    EVP_DigestUpdate(state_->sha, data, size);
    // zlib takes at most a uInt at a time.
    while (size > 0) {
        const uInt n = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
        state_->crc = ::crc32(state_->crc, data, n);
        data += n;
        size -= n;
    }
}

ImageFingerprint FingerprintBuilder::Finish() {
    ImageFingerprint f;
    f.size = state_->size;
    f.crc32 = static_cast<uint32_t>(state_->crc);
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->sha, f.sha256.data(), &length);
    return f;
}

ImageFingerprint FingerprintOf(const uint8_t* data, size_t size) {
    FingerprintBuilder b;
    b.Add(data, size);
    return b.Finish();
}

std::optional<ImageFingerprint> FingerprintOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    FingerprintBuilder b;
    std::vector<char> buf(65536);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        const auto got = in.gcount();
        if (got > 0) b.Add(reinterpret_cast<const uint8_t*>(buf.data()), static_cast<size_t>(got));
    }
    if (in.bad()) return std::nullopt;
    return b.Finish();
}

std::string FingerprintLine(const ImageFingerprint& f) {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X", f.crc32);
    std::string sha;
    for (uint8_t b : f.sha256) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        sha += two;
    }
    return "Image " + std::to_string(f.size) + " bytes, CRC32 " + crc + ", SHA-256 " + sha + "\n";
}

void LogImageFingerprint(Program& p, const uint8_t* data, size_t size) {
    AppendLog(p, FingerprintLine(FingerprintOf(data, size)), colors::Black);
}

bool LogFileFingerprint(Program& p, const std::string& path) {
    const auto f = FingerprintOfFile(path);
    if (!f) {
        AppendLog(p, "The saved file could not be read back for its fingerprint: " + path + "\n",
                  colors::Red);
        return false;
    }
    AppendLog(p, FingerprintLine(*f), colors::Black);
    return true;
}

}  // namespace zjig
