#include "app/fingerprint.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "app/image_files.h"
#include "app/log.h"
#include "app/program.h"
#include "app/utf8_path.h"

namespace zjig {

ImageFingerprint FingerprintOf(const uint8_t* data, size_t size) {
    FingerprintBuilder b;
    b.Add(data, size);
    return b.Finish();
}

std::optional<ImageFingerprint> FingerprintOfFile(const std::string& path) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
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
    // Read back as it lies on disk: the program's own hold on the file ends
    // first (a file held without sharing cannot be opened a second time on
    // Windows, and what was written is then all on disk).
    if (p.files.ImageFile >= 0 && path == p.files.ImageFileName) CloseImageFile(p);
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
