/*
 * Computes a chip image's size, CRC-32 and SHA-256 through FingerprintBuilder, either from memory
 * or by reading a file, and turns the result into one log line. ConfirmSavedImage closes a read:
 * it flushes and closes the image file first, then reads the file back from the disk. Only after
 * that read succeeds does it log the family's success line, the fingerprint and the content
 * analysis of the same bytes. Outside a backup read it then notes the file as the last saved
 * image.
 */
#include "app/fingerprint.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/backup.h"
#include "app/image_content.h"
#include "app/image_files.h"
#include "app/log.h"
#include "app/recent_images.h"
#include "app/open_file.h"
#include "app/program.h"
#include "app/utf8_path.h"

namespace zjig {

ImageFingerprint FingerprintOf(const uint8_t* data, size_t size) {
    FingerprintBuilder b;
    b.Add(data, size);
    return b.Finish();
}

std::optional<ImageFingerprint> FingerprintOfFile(const std::string& path, std::string* why,
                                                  std::vector<uint8_t>* content) {
    auto failed = [&](int err) -> std::optional<ImageFingerprint> {
        // An errno of 0 is reported as EIO, so a failure always comes with a reason text.
        if (why) *why = std::strerror(err ? err : EIO);
        return std::nullopt;
    };
    const int fd = OpenForReading(PathFromUtf8(path));
    if (fd < 0) return failed(errno);
    FingerprintBuilder b;
    if (content) content->clear();
    // Reads in 64 KiB chunks; each chunk is hashed and, when asked for, appended to content, so
    // content grows to the whole file.
    std::vector<uint8_t> buf(65536);
    for (;;) {
        const auto got = ::read(fd, buf.data(), static_cast<unsigned>(buf.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // errno is kept before close, which may overwrite it.
            const int err = errno;
            ::close(fd);
            return failed(err);
        }
        // A read of 0 is the end of the file; an empty file gives size 0 and the sums of no bytes.
        if (got == 0) break;
        b.Add(buf.data(), static_cast<size_t>(got));
        if (content) content->insert(content->end(), buf.data(), buf.data() + got);
    }
    ::close(fd);
    return b.Finish();
}

std::string FingerprintLine(const ImageFingerprint& f) {
    char crc[9];
    // Eight uppercase hex digits plus the terminating NUL fill the 9 chars, for example 0x1A2B3C4D
    // gives "1A2B3C4D".
    std::snprintf(crc, sizeof crc, "%08X", f.crc32);
    std::string sha;
    // Each of the 32 digest bytes becomes two lowercase hex digits, 64 characters in all.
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

bool ConfirmSavedImage(Program& p, const std::string& successLine) {
    const std::string path = p.files.ImageFileName;
    std::string why;
    // The program's own hold on the file ends first: what was written is then
    // on the disk (and a file held without sharing cannot be opened a second
    // time on Windows).
    if (!FlushAndCloseImageFile(p, why)) {
        AppendLog(p, "Error write file.\n", colors::Red);
        AppendFileReason(p, path, why + "; the file was not safely saved to the disk");
        return false;
    }
    std::vector<uint8_t> content;
    // content receives exactly the bytes that were hashed, so the content line describes the same
    // read as the fingerprint.
    const auto f = FingerprintOfFile(path, &why, &content);
    if (!f) {
        AppendLog(p, "The saved file could not be read back.\n", colors::Red);
        AppendFileReason(p, path, why);
        return false;
    }
    if (!successLine.empty()) AppendLog(p, successLine, colors::Blue);
    AppendLog(p, FingerprintLine(*f), colors::Black);
    const ImageContent c = AnalyseImage(content.data(), content.size());
    // A pattern's warning is logged red, yet the function still returns true.
    AppendLog(p, ContentLine(c), IsContentWarning(c) ? colors::Red : colors::Black);
    // Read back whole: the last image to show (the backup step notes its own
    // file once it has kept it).
    if (!ReadingBackup(p)) NoteSavedImage(p, path);
    return true;
}

}  // namespace zjig
