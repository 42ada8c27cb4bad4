/*
 * Runs the command-line program on Windows. It starts the program with an inheritable NUL device
 * as stdin and the write ends of two pipes as stdout and stderr. The command line is rebuilt from
 * the arguments, each widened from UTF-8 and quoted for the C runtime's splitting. One thread
 * drains each pipe while the caller waits up to the time limit and terminates the process if it is
 * still running. The captured output then has its CRLF line ends turned into "\n".
 */
#include <windows.h>

#include <thread>

#include "tests/support/cli_process.h"

namespace zjig::test {
namespace {

// The program lies beside the test suite.
std::wstring CliPath() {
    std::wstring name(MAX_PATH, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    name.resize(n);
    // Keeps everything up to the last separator. For example, C:\b\tests.exe becomes
    // C:\b\zoltrav-jig-cli.exe.
    return name.substr(0, name.find_last_of(L"\\/") + 1) + L"zoltrav-jig-cli.exe";
}

// The program takes its arguments from the UTF-16 command line as UTF-8.
std::wstring Widen(const std::string& s) {
    if (s.empty()) return {};
    // The first call only measures the length in UTF-16 units. The second call converts into a
    // buffer of exactly that size.
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// One argument of a command line as the C runtime splits it again: quoted,
// with backslashes doubled before a quote and before the closing quote.
std::wstring Quote(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring q = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            q.append(backslashes * 2 + 1, L'\\');
        else
            q.append(backslashes, L'\\');
        backslashes = 0;
        q += c;
    }
    q.append(backslashes * 2, L'\\');
    q += L'"';
    return q;
}

// The console's line ends become "\n", as the other platform writes them.
std::string WithoutCarriageReturnsBeforeLineFeeds(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
    return out;
}

// Runs on a thread of its own. ReadFile fails with a broken pipe once every write end is closed,
// which ends the loop. Drain closes the read handle it was given.
void Drain(HANDLE pipe, std::string& sink) {
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) sink.append(buf, n);
    CloseHandle(pipe);
}

}  // namespace

CliResult RunCli(std::vector<std::string> args, bool readerGone, int limitSeconds,
                 const std::function<void(int)>& alongside) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return {};
    if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) return {};
    // Only the write ends are inherited. A child holding a read end would keep stdout readable, so
    // readerGone would no longer make its writes fail.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);

    const std::wstring exe = CliPath();
    std::wstring line = Quote(exe);
    for (const auto& a : args) line += L" " + Quote(Widen(a));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul;
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
    // The parent drops its write ends once the child has its own, so the drains reach end of file
    // when the child exits.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    CliResult r;
    if (!started) {
        CloseHandle(outRead);
        CloseHandle(errRead);
        return r;
    }
    std::thread outReader;
    if (readerGone) {
        CloseHandle(outRead);
    } else {
        outReader = std::thread(Drain, outRead, std::ref(r.out));
    }
    std::thread errReader(Drain, errRead, std::ref(r.err));
    std::thread beside;
    if (alongside) beside = std::thread(alongside, static_cast<int>(pi.dwProcessId));
    // On a timeout the process is terminated and waited for, and r.status stays -1.
    if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(limitSeconds) * 1000) ==
        WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        r.status = static_cast<int>(code);
    } else {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, INFINITE);
    }
    // Joined only after the process has ended, so each drain has finished once its pipe closes.
    if (beside.joinable()) beside.join();
    if (outReader.joinable()) outReader.join();
    errReader.join();
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    r.out = WithoutCarriageReturnsBeforeLineFeeds(r.out);
    r.err = WithoutCarriageReturnsBeforeLineFeeds(r.err);
    return r;
}

}  // namespace zjig::test
