#include "link/com_ports_win.h"

#include <windows.h>
#include <setupapi.h>

#include <algorithm>
#include <vector>

#include "link/win_error_win.h"

namespace zjig {

namespace {

// The "Ports" device class (COM and LPT ports).
const GUID kPortsClass = {
    0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// One wait for an arrival lasts at most this long before the queue is looked
// at again: a byte that came just before the wait was armed is then never
// missed for longer, whatever the port driver does with events that happened
// while no wait was pending.
constexpr DWORD kArrivalSliceMs = 50;

std::string Narrow(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    return s;
}

std::wstring Widen(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// A string property of a device (the first string of a multi-string one).
std::string DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& dev, DWORD property) {
    wchar_t buf[1024] = {};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, &dev, property, &type, reinterpret_cast<BYTE*>(buf),
                                           sizeof buf - 2 * sizeof(wchar_t), nullptr))
        return {};
    return Narrow(buf);
}

std::string RegistryText(HDEVINFO set, SP_DEVINFO_DATA& dev, DWORD keyType, const wchar_t* value) {
    HKEY key = SetupDiOpenDevRegKey(set, &dev, DICS_FLAG_GLOBAL, 0, keyType, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return {};
    wchar_t buf[256] = {};
    DWORD size = sizeof buf - sizeof(wchar_t);
    DWORD type = 0;
    std::string text;
    if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ)
        text = Narrow(buf);
    RegCloseKey(key);
    return text;
}

struct Port {
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE ioEvent = nullptr;
    HANDLE waitEvent = nullptr;
};

Port* P(ComApi::Handle h) { return static_cast<Port*>(h); }

// The longest an overlapped call on the port is waited for. The port's own
// time-outs end a read or a write long before; a serial layer that completes
// neither the call nor its time-out (or a pending wait that setting the mask
// did not end) has the call cancelled after this, so that no wait for the
// JIG is without a limit.
constexpr DWORD kOverlappedLimitMs = 10000;

// Waits for a pending overlapped call to end, at most `ms`; past that the
// call is cancelled and its end (the cancellation) waited for, since the
// OVERLAPPED must outlive it. False: it was cancelled.
bool AwaitOverlapped(HANDLE file, OVERLAPPED& ov, DWORD ms) {
    if (WaitForSingleObject(ov.hEvent, ms) == WAIT_OBJECT_0) return true;
    CancelIoEx(file, &ov);
    return false;
}

// Runs one overlapped call to its end; the port's time-outs bound it, and
// kOverlappedLimitMs bounds a call whose time-out never comes.
bool Finish(HANDLE file, OVERLAPPED& ov, BOOL started, DWORD& count) {
    if (!started && GetLastError() != ERROR_IO_PENDING) return false;
    const bool ended = started || AwaitOverlapped(file, ov, kOverlappedLimitMs);
    const bool ok = GetOverlappedResult(file, &ov, &count, TRUE) != 0;
    if (!ended) {
        count = 0;
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    return ok;
}

class WindowsComApi : public ComApi {
public:
    std::vector<ComPortEntry> ListPorts() override {
        std::vector<ComPortEntry> out;
        HDEVINFO set = SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
        if (set == INVALID_HANDLE_VALUE) return out;
        SP_DEVINFO_DATA dev{};
        dev.cbSize = sizeof dev;
        for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &dev); ++i) {
            ComPortEntry e;
            e.name = RegistryText(set, dev, DIREG_DEV, L"PortName");
            if (e.name.empty()) continue;
            e.hardwareId = DeviceProperty(set, dev, SPDRP_HARDWAREID);
            e.friendlyName = DeviceProperty(set, dev, SPDRP_FRIENDLYNAME);
            e.driverVersion = RegistryText(set, dev, DIREG_DRV, L"DriverVersion");
            out.push_back(e);
        }
        SetupDiDestroyDeviceInfoList(set);
        return out;
    }

    bool Open(const std::string& devicePath, Handle& handle, std::string& why) override {
        HANDLE file = CreateFileW(Widen(devicePath).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD err = GetLastError();
            why = err == ERROR_ACCESS_DENIED    ? "in use by another program"
                  : err == ERROR_FILE_NOT_FOUND ? "no such port"
                                                : WindowsErrorText(err);
            return false;
        }
        auto port = std::make_unique<Port>();
        port->file = file;
        port->ioEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        port->waitEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!port->ioEvent || !port->waitEvent || !SetCommMask(file, EV_RXCHAR)) {
            why = WindowsErrorText(GetLastError());
            Close(port.release());
            return false;
        }
        handle = port.release();
        return true;
    }

    void Close(Handle handle) override {
        Port* p = P(handle);
        if (p->file != INVALID_HANDLE_VALUE) CloseHandle(p->file);
        if (p->ioEvent) CloseHandle(p->ioEvent);
        if (p->waitEvent) CloseHandle(p->waitEvent);
        delete p;
    }

    bool SetLine(Handle handle, uint32_t baud, uint8_t bits, uint8_t stopBits,
                 uint8_t parity) override {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(P(handle)->file, &dcb)) return false;
        dcb.BaudRate = baud;
        dcb.ByteSize = bits;
        dcb.StopBits = stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
        dcb.Parity = parity;  // NOPARITY .. SPACEPARITY are 0 .. 4, as the D2XX codes
        dcb.fBinary = TRUE;
        dcb.fParity = parity != 0;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        return SetCommState(P(handle)->file, &dcb) != 0;
    }

    bool SetTimeouts(Handle handle, uint32_t readMs, uint32_t writeMs) override {
        COMMTIMEOUTS t{};
        if (readMs == 0) {
            t.ReadIntervalTimeout = MAXDWORD;  // return at once with what is there
        } else {
            t.ReadTotalTimeoutConstant = readMs;
        }
        t.WriteTotalTimeoutConstant = writeMs;
        return SetCommTimeouts(P(handle)->file, &t) != 0;
    }

    bool Purge(Handle handle, uint32_t mask) override {
        DWORD flags = 0;
        if (mask & kPurgeRx) flags |= PURGE_RXCLEAR | PURGE_RXABORT;
        if (mask & kPurgeTx) flags |= PURGE_TXCLEAR | PURGE_TXABORT;
        return flags == 0 || PurgeComm(P(handle)->file, flags) != 0;
    }

    bool Queues(Handle handle, uint32_t& rxQueue, uint32_t& txQueue) override {
        DWORD errors = 0;
        COMSTAT stat{};
        if (!ClearCommError(P(handle)->file, &errors, &stat)) return false;
        rxQueue = stat.cbInQue;
        txQueue = stat.cbOutQue;
        return true;
    }

    bool Read(Handle handle, uint8_t* data, uint32_t len, uint32_t& got) override {
        Port* p = P(handle);
        OVERLAPPED ov{};
        ov.hEvent = p->ioEvent;
        ResetEvent(ov.hEvent);
        DWORD n = 0;
        const bool ok = Finish(p->file, ov, ReadFile(p->file, data, len, &n, &ov), n);
        got = ok ? n : 0;
        return ok;
    }

    bool Write(Handle handle, const uint8_t* data, uint32_t len, uint32_t& written) override {
        Port* p = P(handle);
        OVERLAPPED ov{};
        ov.hEvent = p->ioEvent;
        ResetEvent(ov.hEvent);
        DWORD n = 0;
        const bool ok = Finish(p->file, ov, WriteFile(p->file, data, len, &n, &ov), n);
        written = ok ? n : 0;
        return ok;
    }

    void WaitArrival(Handle handle, uint32_t ms) override {
        Port* p = P(handle);
        OVERLAPPED ov{};
        ov.hEvent = p->waitEvent;
        ResetEvent(ov.hEvent);
        DWORD mask = 0;
        if (WaitCommEvent(p->file, &mask, &ov)) return;
        if (GetLastError() != ERROR_IO_PENDING) return;
        if (WaitForSingleObject(ov.hEvent, std::min<DWORD>(ms, kArrivalSliceMs)) != WAIT_OBJECT_0) {
            // Setting the mask again ends the pending wait; a serial layer
            // that does not end it has it cancelled.
            SetCommMask(p->file, EV_RXCHAR);
            AwaitOverlapped(p->file, ov, kArrivalSliceMs);
        }
        DWORD unused = 0;
        GetOverlappedResult(p->file, &ov, &unused, TRUE);
    }
};

}  // namespace

std::unique_ptr<ComApi> MakeWindowsComApi() { return std::make_unique<WindowsComApi>(); }

}  // namespace zjig
