// The driver backend for FTDI's D2XX library (ftd2xx.dll on Windows), on top
// of a seam: D2xxApi offers the library's calls with its own status codes
// (FT_STATUS) and the event the library signals when bytes arrive. The
// Windows build fills it from the DLL loaded at run time
// (link/d2xx_library_win.h); tests fill it with a scripted library.
//
// The backend maps the library's status codes to FtStatus, keeps its own
// small handles for the library's, and waits for the receive queue on the
// library's event (no polling loop): each wait is limited by what is left of
// the caller's time limit.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/ft_driver.h"

namespace zjig {

// The library's status codes (FT_STATUS), as its programmer's guide lists them.
namespace d2xx {
inline constexpr uint32_t FT_OK = 0;
inline constexpr uint32_t FT_INVALID_HANDLE = 1;
inline constexpr uint32_t FT_DEVICE_NOT_FOUND = 2;
inline constexpr uint32_t FT_DEVICE_NOT_OPENED = 3;
inline constexpr uint32_t FT_IO_ERROR = 4;
inline constexpr uint32_t FT_INSUFFICIENT_RESOURCES = 5;
inline constexpr uint32_t FT_INVALID_PARAMETER = 6;
inline constexpr uint32_t FT_INVALID_BAUD_RATE = 7;
inline constexpr uint32_t FT_DEVICE_NOT_OPENED_FOR_ERASE = 8;
inline constexpr uint32_t FT_DEVICE_NOT_OPENED_FOR_WRITE = 9;
inline constexpr uint32_t FT_FAILED_TO_WRITE_DEVICE = 10;
inline constexpr uint32_t FT_EEPROM_READ_FAILED = 11;
inline constexpr uint32_t FT_EEPROM_WRITE_FAILED = 12;
inline constexpr uint32_t FT_EEPROM_ERASE_FAILED = 13;
inline constexpr uint32_t FT_EEPROM_NOT_PRESENT = 14;
inline constexpr uint32_t FT_EEPROM_NOT_PROGRAMMED = 15;
inline constexpr uint32_t FT_INVALID_ARGS = 16;
inline constexpr uint32_t FT_NOT_SUPPORTED = 17;
inline constexpr uint32_t FT_OTHER_ERROR = 18;
inline constexpr uint32_t FT_DEVICE_LIST_NOT_READY = 19;

// Device-list flags (FT_GetDeviceInfoDetail).
inline constexpr uint32_t FT_FLAGS_OPENED = 1;
inline constexpr uint32_t FT_FLAGS_HISPEED = 2;

// Event mask of FT_SetEventNotification: characters received.
inline constexpr uint32_t FT_EVENT_RXCHAR = 1;
}  // namespace d2xx

// The driver interface's code for a library status.
FtStatus MapD2xxStatus(uint32_t status);
// The library's name of a status ("FT_DEVICE_NOT_OPENED"); "FT_STATUS n" for
// a code the guide does not list.
std::string D2xxStatusName(uint32_t status);

// One entry of the library's device list.
struct D2xxDeviceInfo {
    uint32_t flags = 0;
    uint32_t type = 0;
    uint32_t id = 0;  // USB vendor in the high 16 bits, product in the low
    uint32_t locId = 0;
    std::string serial;       // at most 16 characters
    std::string description;  // at most 64 characters
};

// A device list entry in words for the log: "FT232R USB UART (0403:6001,
// serial A1B2C3D4, in use)". Empty description or serial are left out.
std::string DescribeD2xxDevice(const D2xxDeviceInfo& info);

// The library's calls the program uses, with the library's status codes.
class D2xxApi {
public:
    using Handle = void*;
    virtual ~D2xxApi() = default;

    virtual uint32_t CreateDeviceInfoList(uint32_t& count) = 0;
    virtual uint32_t GetDeviceInfoDetail(uint32_t index, D2xxDeviceInfo& info) = 0;
    virtual uint32_t Open(int index, Handle& handle) = 0;
    virtual uint32_t Close(Handle handle) = 0;
    virtual uint32_t ResetDevice(Handle handle) = 0;
    virtual uint32_t SetBaudRate(Handle handle, uint32_t baud) = 0;
    virtual uint32_t SetDataCharacteristics(Handle handle, uint8_t bits, uint8_t stopBits,
                                            uint8_t parity) = 0;
    virtual uint32_t SetTimeouts(Handle handle, uint32_t readMs, uint32_t writeMs) = 0;
    virtual uint32_t SetLatencyTimer(Handle handle, uint8_t ms) = 0;
    virtual uint32_t GetDriverVersion(Handle handle, uint32_t& version) = 0;
    virtual uint32_t Write(Handle handle, const uint8_t* data, uint32_t len, uint32_t& written) = 0;
    virtual uint32_t Read(Handle handle, uint8_t* data, uint32_t len, uint32_t& got) = 0;
    virtual uint32_t GetQueueStatus(Handle handle, uint32_t& rxQueue) = 0;
    virtual uint32_t GetStatus(Handle handle, uint32_t& rxQueue, uint32_t& txQueue,
                               uint32_t& events) = 0;
    virtual uint32_t Purge(Handle handle, uint32_t mask) = 0;

    // The arrival event of an open device: created and registered with the
    // library (FT_SetEventNotification, FT_EVENT_RXCHAR) once after Open,
    // released by Close.
    virtual uint32_t ArmArrivalEvent(Handle handle) = 0;
    // Blocks until the library signals the device's arrival event or ms have
    // passed. True when signalled.
    virtual bool WaitArrival(Handle handle, uint32_t ms) = 0;
};

class D2xxDriver : public FtDriver {
public:
    explicit D2xxDriver(std::unique_ptr<D2xxApi> api);
    ~D2xxDriver() override;
    D2xxDriver(const D2xxDriver&) = delete;
    D2xxDriver& operator=(const D2xxDriver&) = delete;

    // The device list as the last CreateDeviceInfoList found it.
    std::vector<D2xxDeviceInfo> ListedDevices() const;

    FtProblem LastProblem() const override;
    FtStatus CreateDeviceInfoList(uint32_t& count) override;
    FtStatus Open(int index, FtHandle& handle) override;
    FtStatus Close(FtHandle handle) override;
    FtStatus ResetDevice(FtHandle handle) override;
    FtStatus SetBaudRate(FtHandle handle, uint32_t baud) override;
    FtStatus SetDataCharacteristics(FtHandle handle, uint8_t bits, uint8_t stopBits,
                                    uint8_t parity) override;
    FtStatus SetTimeouts(FtHandle handle, uint32_t readMs, uint32_t writeMs) override;
    FtStatus SetLatencyTimer(FtHandle handle, uint8_t ms) override;
    FtStatus GetDriverVersion(FtHandle handle, uint32_t& version) override;
    FtStatus Write(FtHandle handle, const uint8_t* data, uint32_t len, uint32_t& written) override;
    FtStatus Read(FtHandle handle, uint8_t* data, uint32_t len, uint32_t& got) override;
    FtStatus GetStatus(FtHandle handle, uint32_t& rxQueue, uint32_t& txQueue,
                       uint32_t& events) override;
    FtStatus Purge(FtHandle handle, uint32_t mask) override;
    FtStatus WaitForQueue(FtHandle handle, uint32_t n, uint32_t timeoutMs,
                          uint32_t& rxQueue) override;

private:
    bool Find(FtHandle handle, D2xxApi::Handle& out) const;

    std::unique_ptr<D2xxApi> api_;
    mutable std::mutex m_;
    std::vector<D2xxDeviceInfo> list_;
    std::map<FtHandle, D2xxApi::Handle> open_;
    FtHandle next_ = 1;
    FtProblem problem_;
};

}  // namespace zjig
