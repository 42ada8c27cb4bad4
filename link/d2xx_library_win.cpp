/*
 * Loads the D2XX library at run time and serves the D2xxApi calls through function pointers looked
 * up by name. LoadD2xxLibrary first loads the module. If loading fails, it writes a message naming
 * the file; for a file built for the wrong architecture, the message gives the bitness read from
 * the file's PE header. It then resolves every call. The D2xxLibrary it returns owns the module
 * and one arrival event for each armed device handle. Each call converts between the library's
 * DWORD outputs and the seam's uint32_t values and returns the library's status unchanged.
 */
#include "link/d2xx_library_win.h"

#include <windows.h>

#include <cstring>
#include <map>
#include <mutex>

#include "link/win_error_win.h"

namespace zjig {

namespace {

// The library's types: FT_HANDLE is a pointer, FT_STATUS an unsigned long,
// the calls use the system's calling convention.
using FT_HANDLE = void*;
using FT_STATUS = ULONG;

using FT_CreateDeviceInfoList_t = FT_STATUS(WINAPI*)(LPDWORD numDevs);
using FT_GetDeviceInfoDetail_t = FT_STATUS(WINAPI*)(DWORD index, LPDWORD flags, LPDWORD type,
                                                    LPDWORD id, LPDWORD locId, LPVOID serialNumber,
                                                    LPVOID description, FT_HANDLE* handle);
using FT_Open_t = FT_STATUS(WINAPI*)(int deviceNumber, FT_HANDLE* handle);
using FT_Close_t = FT_STATUS(WINAPI*)(FT_HANDLE handle);
using FT_ResetDevice_t = FT_STATUS(WINAPI*)(FT_HANDLE handle);
using FT_SetBaudRate_t = FT_STATUS(WINAPI*)(FT_HANDLE handle, ULONG baudRate);
using FT_SetDataCharacteristics_t = FT_STATUS(WINAPI*)(FT_HANDLE handle, UCHAR wordLength,
                                                       UCHAR stopBits, UCHAR parity);
using FT_SetTimeouts_t = FT_STATUS(WINAPI*)(FT_HANDLE handle, ULONG readTimeout,
                                            ULONG writeTimeout);
using FT_SetLatencyTimer_t = FT_STATUS(WINAPI*)(FT_HANDLE handle, UCHAR latency);
using FT_GetDriverVersion_t = FT_STATUS(WINAPI*)(FT_HANDLE handle, LPDWORD version);
using FT_Write_t = FT_STATUS(WINAPI*)(FT_HANDLE handle, LPVOID buffer, DWORD bytesToWrite,
                                      LPDWORD bytesWritten);
using FT_Read_t = FT_STATUS(WINAPI*)(FT_HANDLE handle, LPVOID buffer, DWORD bytesToRead,
                                     LPDWORD bytesReturned);
using FT_GetQueueStatus_t = FT_STATUS(WINAPI*)(FT_HANDLE handle, LPDWORD rxBytes);
using FT_GetStatus_t = FT_STATUS(WINAPI*)(FT_HANDLE handle, LPDWORD rxBytes, LPDWORD txBytes,
                                          LPDWORD eventDWord);
using FT_Purge_t = FT_STATUS(WINAPI*)(FT_HANDLE handle, ULONG mask);
using FT_SetEventNotification_t = FT_STATUS(WINAPI*)(FT_HANDLE handle, DWORD eventMask,
                                                     PVOID param);

// Owns the module handle from construction on. The function pointers start null, and
// LoadD2xxLibrary hands the object out only after Resolve has filled them all.
class D2xxLibrary : public D2xxApi {
public:
    explicit D2xxLibrary(HMODULE module) : module_(module) {}
    // Events still registered are closed before FreeLibrary; device handles are not closed here.
    // When a D2xxDriver owns this object, its destructor has already closed its open handles
    // through Close.
    ~D2xxLibrary() override {
        for (auto& [h, event] : events_) CloseHandle(event);
        FreeLibrary(module_);
    }

    // Fills every call; false with the name of the first one missing.
    bool Resolve(std::string& missing) {
        bool ok = true;
        auto get = [&](auto& fn, const char* name) {
            // Once a name is missing, later lookups are skipped, so missing keeps that first name.
            if (!ok) return;
            // The cast through void* turns the generic function pointer from GetProcAddress into
            // the member's exact pointer type, which comes from the reference the lambda receives.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
                reinterpret_cast<void*>(GetProcAddress(module_, name)));
            if (!fn) {
                ok = false;
                missing = name;
            }
        };
        get(createDeviceInfoList_, "FT_CreateDeviceInfoList");
        get(getDeviceInfoDetail_, "FT_GetDeviceInfoDetail");
        get(open_, "FT_Open");
        get(close_, "FT_Close");
        get(resetDevice_, "FT_ResetDevice");
        get(setBaudRate_, "FT_SetBaudRate");
        get(setDataCharacteristics_, "FT_SetDataCharacteristics");
        get(setTimeouts_, "FT_SetTimeouts");
        get(setLatencyTimer_, "FT_SetLatencyTimer");
        get(getDriverVersion_, "FT_GetDriverVersion");
        get(write_, "FT_Write");
        get(read_, "FT_Read");
        get(getQueueStatus_, "FT_GetQueueStatus");
        get(getStatus_, "FT_GetStatus");
        get(purge_, "FT_Purge");
        get(setEventNotification_, "FT_SetEventNotification");
        return ok;
    }

    uint32_t CreateDeviceInfoList(uint32_t& count) override {
        DWORD n = 0;
        const FT_STATUS st = createDeviceInfoList_(&n);
        count = n;
        return st;
    }
    uint32_t GetDeviceInfoDetail(uint32_t index, D2xxDeviceInfo& info) override {
        DWORD flags = 0, type = 0, id = 0, loc = 0;
        // One byte beyond the 16-character serial and the 64-character description leaves room for
        // the terminator.
        char serial[17] = {};
        char description[65] = {};
        // The library also reports a handle for the entry; it is not kept.
        FT_HANDLE h = nullptr;
        const FT_STATUS st =
            getDeviceInfoDetail_(index, &flags, &type, &id, &loc, serial, description, &h);
        // The terminators are forced so that the std::string copies below stop inside the buffers
        // even if the library fills them completely.
        serial[16] = description[64] = '\0';
        info.flags = flags;
        info.type = type;
        info.id = id;
        info.locId = loc;
        info.serial = serial;
        info.description = description;
        return st;
    }
    uint32_t Open(int index, Handle& handle) override {
        FT_HANDLE h = nullptr;
        const FT_STATUS st = open_(index, &h);
        handle = h;
        return st;
    }
    uint32_t Close(Handle handle) override {
        const FT_STATUS st = close_(handle);
        // The event is released after the library's close, whatever status that close returns.
        std::lock_guard lock(m_);
        auto it = events_.find(handle);
        if (it != events_.end()) {
            CloseHandle(it->second);
            events_.erase(it);
        }
        return st;
    }
    uint32_t ResetDevice(Handle handle) override { return resetDevice_(handle); }
    uint32_t SetBaudRate(Handle handle, uint32_t baud) override {
        return setBaudRate_(handle, baud);
    }
    uint32_t SetDataCharacteristics(Handle handle, uint8_t bits, uint8_t stopBits,
                                    uint8_t parity) override {
        return setDataCharacteristics_(handle, bits, stopBits, parity);
    }
    uint32_t SetTimeouts(Handle handle, uint32_t readMs, uint32_t writeMs) override {
        return setTimeouts_(handle, readMs, writeMs);
    }
    uint32_t SetLatencyTimer(Handle handle, uint8_t ms) override {
        return setLatencyTimer_(handle, ms);
    }
    uint32_t GetDriverVersion(Handle handle, uint32_t& version) override {
        DWORD v = 0;
        const FT_STATUS st = getDriverVersion_(handle, &v);
        version = v;
        return st;
    }
    uint32_t Write(Handle handle, const uint8_t* data, uint32_t len, uint32_t& written) override {
        DWORD n = 0;
        // The library's write takes a non-const buffer pointer, hence the const_cast.
        const FT_STATUS st = write_(handle, const_cast<uint8_t*>(data), len, &n);
        written = n;
        return st;
    }
    uint32_t Read(Handle handle, uint8_t* data, uint32_t len, uint32_t& got) override {
        DWORD n = 0;
        const FT_STATUS st = read_(handle, data, len, &n);
        got = n;
        return st;
    }
    uint32_t GetQueueStatus(Handle handle, uint32_t& rxQueue) override {
        DWORD n = 0;
        const FT_STATUS st = getQueueStatus_(handle, &n);
        rxQueue = n;
        return st;
    }
    uint32_t GetStatus(Handle handle, uint32_t& rxQueue, uint32_t& txQueue,
                       uint32_t& events) override {
        DWORD rx = 0, tx = 0, ev = 0;
        const FT_STATUS st = getStatus_(handle, &rx, &tx, &ev);
        rxQueue = rx;
        txQueue = tx;
        events = ev;
        return st;
    }
    uint32_t Purge(Handle handle, uint32_t mask) override { return purge_(handle, mask); }

    // An auto-reset event: a wake-up that finds too few bytes waits again
    // for the next arrival.
    uint32_t ArmArrivalEvent(Handle handle) override {
        // The two FALSE arguments make the event auto-reset and initially unsignalled. Failing to
        // create it is reported as FT_INSUFFICIENT_RESOURCES.
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!event) return d2xx::FT_INSUFFICIENT_RESOURCES;
        const FT_STATUS st = setEventNotification_(handle, d2xx::FT_EVENT_RXCHAR, event);
        // If the library refuses the event, it is closed and not recorded, so WaitArrival on that
        // handle returns false at once.
        if (st != d2xx::FT_OK) {
            CloseHandle(event);
            return st;
        }
        std::lock_guard lock(m_);
        // Recorded only after the library has accepted it. The lock is needed because WaitArrival
        // and Close read events_ from other threads.
        events_[handle] = event;
        return st;
    }
    bool WaitArrival(Handle handle, uint32_t ms) override {
        HANDLE event = nullptr;
        {
            std::lock_guard lock(m_);
            auto it = events_.find(handle);
            // Without an armed event there is nothing to wait on.
            if (it == events_.end()) return false;
            event = it->second;
        }
        // The wait runs outside the lock, so Close and ArmArrivalEvent on other handles are not
        // held up. A time-out and a failed wait both give false.
        return WaitForSingleObject(event, ms) == WAIT_OBJECT_0;
    }

private:
    HMODULE module_;
    // Guards events_ only; the function pointers are written once, by Resolve, before the object
    // is handed out.
    std::mutex m_;
    std::map<Handle, HANDLE> events_;

    FT_CreateDeviceInfoList_t createDeviceInfoList_ = nullptr;
    FT_GetDeviceInfoDetail_t getDeviceInfoDetail_ = nullptr;
    FT_Open_t open_ = nullptr;
    FT_Close_t close_ = nullptr;
    FT_ResetDevice_t resetDevice_ = nullptr;
    FT_SetBaudRate_t setBaudRate_ = nullptr;
    FT_SetDataCharacteristics_t setDataCharacteristics_ = nullptr;
    FT_SetTimeouts_t setTimeouts_ = nullptr;
    FT_SetLatencyTimer_t setLatencyTimer_ = nullptr;
    FT_GetDriverVersion_t getDriverVersion_ = nullptr;
    FT_Write_t write_ = nullptr;
    FT_Read_t read_ = nullptr;
    FT_GetQueueStatus_t getQueueStatus_ = nullptr;
    FT_GetStatus_t getStatus_ = nullptr;
    FT_Purge_t purge_ = nullptr;
    FT_SetEventNotification_t setEventNotification_ = nullptr;
};

// The file the system would load under the library's name: the program's
// folder first, then the system's search path; empty when there is none.
std::string FoundLibraryFile() {
    char path[MAX_PATH];
    // SearchPathA returns the length without the terminator on success, or the size needed when
    // the buffer is too small. The range check rejects both 0 and the too-long case.
    const DWORD n = SearchPathA(nullptr, kD2xxLibraryName, nullptr, MAX_PATH, path, nullptr);
    return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
}

// The machine a Windows library is built for, from its PE header (0x014C:
// 32-bit x86, 0x8664: x64); 0 when the file cannot be read as one.
uint16_t LibraryMachine(const std::string& file) {
    HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    // Reads exactly n bytes at an absolute offset; a failed seek or a short read gives false.
    auto readAt = [&](LONG offset, void* out, DWORD n) {
        DWORD got = 0;
        return SetFilePointer(h, offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
               ReadFile(h, out, n, &got, nullptr) && got == n;
    };
    uint16_t machine = 0;
    char mz[2] = {}, pe[4] = {};
    uint32_t peOffset = 0;
    // The four-byte value at 0x3C in the DOS header gives the PE header's offset, and the bound
    // keeps that offset and offset + 4 within a LONG for SetFilePointer. machine ends nonzero only
    // when the "MZ" and "PE\0\0" signatures match and the two-byte machine field right after the
    // signature is read in full. Any failed step leaves machine at 0 or resets it to 0.
    if (readAt(0, mz, 2) && mz[0] == 'M' && mz[1] == 'Z' && readAt(0x3C, &peOffset, 4) &&
        peOffset < 0x10000000 && readAt(static_cast<LONG>(peOffset), pe, 4) &&
        std::memcmp(pe, "PE\0\0", 4) == 0 && !readAt(static_cast<LONG>(peOffset + 4), &machine, 2))
        machine = 0;
    CloseHandle(h);
    return machine;
}

std::string ModuleFile(HMODULE module) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    // Falls back to the library's bare name when the module's full path cannot be had.
    return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string(kD2xxLibraryName);
}

}  // namespace

std::unique_ptr<D2xxApi> LoadD2xxLibrary(std::string& why) {
    HMODULE module = LoadLibraryA(kD2xxLibraryName);
    if (!module) {
        // The error is read first, before SearchPathA and the file reads below can replace it.
        const DWORD error = GetLastError();
        const std::string file = FoundLibraryFile();
        if (file.empty()) {
            why = std::string(kD2xxLibraryName) + " not found";
        } else if (error == ERROR_BAD_EXE_FORMAT) {
            // Windows' own text ("%1 is not a valid Win32 application") names
            // neither the file nor what is wrong with it.
            const uint16_t machine = LibraryMachine(file);
            // Only an I386 machine gets the 32-bit message. Any other value, including 0 for a
            // header that cannot be read, gets the general one.
            why = file + (machine == IMAGE_FILE_MACHINE_I386
                              ? " is a 32-bit library; this program needs the 64-bit one"
                              : " is not a library for this 64-bit program");
        } else {
            why = file + ": " + WindowsErrorText(error);
        }
        return nullptr;
    }
    // From here the module belongs to D2xxLibrary, so returning on failure below frees it.
    auto library = std::make_unique<D2xxLibrary>(module);
    std::string missing;
    if (!library->Resolve(missing)) {
        // ModuleFile runs while the library still holds the module, so the message gives the path
        // of the file actually loaded.
        why = ModuleFile(module) + " has no " + missing + " (an older or another library)";
        return nullptr;
    }
    return library;
}

}  // namespace zjig
