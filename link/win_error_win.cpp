/*
 * Turns a Windows error code into the system's message text, or "error N" when the system has
 * none.
 */
#include "link/win_error_win.h"

#include <windows.h>

namespace zjig {

std::string WindowsErrorText(uint32_t code) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string s = n && text ? std::string(text, n) : "error " + std::to_string(code);
    // FormatMessageA allocated the buffer, so LocalFree releases it.
    if (text) LocalFree(text);
    // Trims trailing CR, LF, spaces and periods: "Access is denied.\r\n" becomes "Access is
    // denied".
    while (!s.empty() &&
           (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    return s;
}

}  // namespace zjig
