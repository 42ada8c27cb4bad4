// The program's version on Windows: the file version of the executable's own
// version resource.
#include "app/program_version_win.h"

#include <windows.h>

#include <vector>

#include "app/main_form.h"

namespace zjig {

// The buffer starts at MAX_PATH and doubles until GetModuleFileNameW returns a length below its
// size, because a result that fills the buffer may be truncated. A return of 0 gives an empty
// path.
std::filesystem::path RunningExecutable() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return {};
        if (n < name.size()) {
            name.resize(n);
            return std::filesystem::path(name);
        }
        name.resize(name.size() * 2);
    }
}

std::string ProgramVersionOfFile(const std::filesystem::path& file) {
    const std::string missing = "NOT FOUND";
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &unused);
    // Each failed step gives "NOT FOUND": no resource size, an unreadable resource, a root block
    // that is missing or shorter than VS_FIXEDFILEINFO, or a wrong signature.
    if (size == 0) return missing;
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return missing;
    void* block = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", &block, &length) || !block ||
        length < sizeof(VS_FIXEDFILEINFO))
        return missing;
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(block);
    if (info->dwSignature != 0xFEEF04BD) return missing;
    // The high and low words of the two 32-bit fields give the four parts. For example,
    // dwFileVersionMS 0x00010002 gives 1 and 2.
    return FormatProgramVersion(HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                                HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
}

std::string BuildProgramVersion() { return ProgramVersionOfFile(RunningExecutable()); }

}  // namespace zjig
