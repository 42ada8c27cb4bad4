// The fingerprint's sums on Linux: zlib's CRC-32 and libcrypto's SHA-256.
#include <openssl/evp.h>
#include <zlib.h>

#include <stdexcept>

#include "app/fingerprint.h"

namespace zjig {

// The running sums and the byte count, kept behind the header's opaque pointer.
struct FingerprintBuilder::State {
    EVP_MD_CTX* sha = nullptr;
    uLong crc = 0;
    uint64_t size = 0;
};

// A constructor that throws never runs the destructor, so the failure path frees the context and
// the state itself.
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
        // Splits the CRC into chunks of at most 2^30 bytes; a 3 GiB buffer, for example, takes
        // three calls, while the SHA-256 took the whole span at once.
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
    // The digest length is not checked; SHA-256 yields 32 bytes, the size of the array.
    EVP_DigestFinal_ex(state_->sha, f.sha256.data(), &length);
    return f;
}

}  // namespace zjig
