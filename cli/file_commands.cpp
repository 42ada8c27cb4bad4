/*
 * Carries out the terminal's commands on image files alone. Load reads a file into its bytes and
 * fingerprint and reports a folder or an unreadable file on err; Compare looks for differing
 * ranges only in the part both images share and then reports any difference in length; Inspect
 * prints the fingerprint line and the content line. CheckFileCommand checks the number of files
 * before RunFileCommand dispatches on the command's name.
 */
#include "cli/file_commands.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/fingerprint.h"
#include "app/image_compare.h"
#include "app/image_content.h"
#include "app/utf8_path.h"
#include "cli/command.h"

namespace zjig::cli {

namespace {

// One file as read: its fingerprint and the raw bytes that the same FingerprintOfFile call fills
// in.
struct Loaded {
    ImageFingerprint fingerprint;
    std::vector<uint8_t> bytes;
};

// The file's bytes, or a line on err naming the file and the system's reason.
std::optional<Loaded> Load(const std::string& path, FILE* err) {
    Loaded l;
    std::string why;
    // A folder: said the same on every system (Windows would say only that
    // access is denied).
    std::error_code ec;
    // If the check itself fails, ec is set and the path is not taken for a folder; the read below
    // then reports the reason.
    if (std::filesystem::is_directory(PathFromUtf8(path), ec)) {
        std::fprintf(err, "zoltrav-jig-cli: cannot read %s: it is a folder, not a file\n",
                     path.c_str());
        return std::nullopt;
    }
    const auto f = FingerprintOfFile(path, &why, &l.bytes);
    if (!f) {
        std::fprintf(err, "zoltrav-jig-cli: cannot read %s: %s\n", path.c_str(), why.c_str());
        return std::nullopt;
    }
    l.fingerprint = *f;
    return l;
}

// Only exactly one takes the singular: Bytes(1) is "1 byte", Bytes(0) is "0 bytes".
std::string Bytes(size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

int Compare(const std::string& pathA, const std::string& pathB, FILE* out, FILE* err) {
    const auto a = Load(pathA, err);
    // An unreadable file gives status 2; when the first cannot be read, the second is not tried.
    if (!a) return kExitUsage;
    const auto b = Load(pathB, err);
    if (!b) return kExitUsage;
    // For example, A of 100 bytes and B of 96 bytes give common = 96, so bytes 0..95 are compared.
    const size_t common = std::min(a->bytes.size(), b->bytes.size());
    // The common part only: a longer file's tail is told as its length.
    const std::vector<uint8_t> headA(a->bytes.begin(), a->bytes.begin() + common);
    const std::vector<uint8_t> headB(b->bytes.begin(), b->bytes.begin() + common);
    const auto ranges = DifferingRanges(headA, headB);
    std::string text;
    // One of three openings: identical, the same over the shorter length only, or the list of
    // differing ranges.
    if (ranges.empty() && a->bytes.size() == b->bytes.size()) {
        text = "The files are the same (" + Bytes(common) + ").\n";
    } else if (ranges.empty()) {
        text = "The first " + Bytes(common) + " of the files are the same.\n";
    } else {
        text = "The files differ in " + std::to_string(ranges.size()) +
               (ranges.size() == 1 ? " range (" : " ranges (") + Bytes(DifferingBytes(ranges)) +
               "):\n" + DifferingRangeLines(ranges);
    }
    // This is added after any of the three openings; with the sizes above: "A is longer than B by
    // 4 bytes (100 against 96); only the first 96 bytes were compared."
    if (a->bytes.size() != b->bytes.size()) {
        const bool aLonger = a->bytes.size() > b->bytes.size();
        const size_t longer = std::max(a->bytes.size(), b->bytes.size());
        text += (aLonger ? pathA : pathB) + " is longer than " + (aLonger ? pathB : pathA) +
                " by " + Bytes(longer - common) + " (" + std::to_string(longer) + " against " +
                std::to_string(common) + "); only the first " + Bytes(common) + " were compared.\n";
    }
    std::fputs(text.c_str(), out);
    // A difference in length alone, with no differing range, still gives status 1.
    return ranges.empty() && a->bytes.size() == b->bytes.size() ? kExitOk : kExitFailed;
}

int Inspect(const std::string& path, FILE* out, FILE* err) {
    const auto l = Load(path, err);
    // Unlike compare, an unreadable file gives status 1 here.
    if (!l) return kExitFailed;
    const std::string text = FingerprintLine(l->fingerprint) +
                             ContentLine(AnalyseImage(l->bytes.data(), l->bytes.size()));
    std::fputs(text.c_str(), out);
    return kExitOk;
}

}  // namespace

bool IsFileCommand(const std::string& name) { return name == "compare" || name == "inspect"; }

bool CheckFileCommand(const std::string& name, const std::vector<std::string>& files,
                      std::string& error) {
    // Any name other than "compare" expects exactly one file.
    const size_t wanted = name == "compare" ? 2 : 1;
    if (files.size() < wanted) {
        error =
            name == "compare" ? "compare needs two files (compare A B)" : "inspect needs a FILE";
        return false;
    }
    if (files.size() > wanted) {
        // Only the first surplus argument, files[wanted], is named.
        error = "unexpected argument '" + files[wanted] + "'";
        return false;
    }
    return true;
}

int RunFileCommand(const std::string& name, const std::vector<std::string>& files, FILE* out,
                   FILE* err) {
    // The counts are checked again here; any other name or count gives kExitUsage.
    if (name == "compare" && files.size() == 2) return Compare(files[0], files[1], out, err);
    if (name == "inspect" && files.size() == 1) return Inspect(files[0], out, err);
    return kExitUsage;
}

}  // namespace zjig::cli
