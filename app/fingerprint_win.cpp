// The fingerprint's sums on Windows: zlib's CRC-32 and the system's SHA-256
// (CNG, bcrypt.dll).
#include <windows.h>
#include <bcrypt.h>
#include <zlib.h>

#include <stdexcept>

#include "app/fingerprint.h"

namespace zjig {

struct FingerprintBuilder::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE sha = nullptr;
    uLong crc = 0;
    uint64_t size = 0;

    // Releases only the handles that were created, so deleting a partly built state is enough on
    // any failure path.
    ~State() {
        if (sha) BCryptDestroyHash(sha);
        if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

FingerprintBuilder::FingerprintBuilder() : state_(new State) {
    state_->crc = ::crc32(0L, Z_NULL, 0);
    if (!BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !BCRYPT_SUCCESS(
            BCryptCreateHash(state_->algorithm, &state_->sha, nullptr, 0, nullptr, 0, 0))) {
        // The throwing constructor skips the destructor; deleting the state here releases
        // whichever handle was opened.
        delete state_;
        throw std::runtime_error("SHA-256 is not available from the system (bcrypt)");
    }
}

FingerprintBuilder::~FingerprintBuilder() { delete state_; }

void FingerprintBuilder::Add(const uint8_t* data, size_t size) {
    state_->size += size;
    // Both take at most 2^30 bytes a call here.
    while (size > 0) {
        const ULONG n = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
        // The system call takes a non-const pointer, hence the const_cast; the data is only read.
        BCryptHashData(state_->sha, const_cast<PUCHAR>(data), n, 0);
        state_->crc = ::crc32(state_->crc, data, n);
        data += n;
        size -= n;
    }
}

ImageFingerprint FingerprintBuilder::Finish() {
    ImageFingerprint f;
    f.size = state_->size;
    f.crc32 = static_cast<uint32_t>(state_->crc);
    // Writes exactly the array's 32 bytes; Finish follows the last Add.
    BCryptFinishHash(state_->sha, f.sha256.data(), static_cast<ULONG>(f.sha256.size()), 0);
    return f;
}

}  // namespace zjig
