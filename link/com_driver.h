// The driver backend for FTDI USB-serial bridges as COM ports (FTDI's virtual
// COM port driver on Windows), on top of a seam: ComApi offers the port list
// and the serial calls. The Windows build fills it with SetupAPI and
// overlapped I/O (link/com_ports_win.h); tests fill it with scripted ports.
//
// Without an explicit port the device list is every present port whose USB
// vendor is FTDI (0x0403), in the order of their numbers (COM3 before
// COM10). With one (--port COM5) the list is that port alone, whatever its
// vendor. A read returns when all requested bytes have come or the read
// time-out has passed, as the D2XX library's does. The latency timer is the
// port driver's setting (Device Manager), not the program's: setting it fails
// with OtherError, which the link's opening ignores.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "link/ft_driver.h"

namespace zjig {

// One serial port as the system lists it.
struct ComPortEntry {
    std::string name;           // "COM5"
    std::string hardwareId;     // "FTDIBUS\COMPORT&VID_0403&PID_6001"
    std::string friendlyName;   // "USB Serial Port (COM5)"
    std::string driverVersion;  // "2.12.36.4"; empty when unknown
};

// The USB vendor and product in a hardware ID ("...VID_0403&PID_6001...",
// any case); nullopt without a well-formed VID_xxxx.
struct UsbIds {
    uint16_t vendor = 0;
    uint16_t product = 0;
};
std::optional<UsbIds> ParseUsbIds(const std::string& hardwareId);

// The number of a port name "COM<n>" (any case, n from 1); 0 for other names.
unsigned ComPortNumber(const std::string& name);

// The name to open a port by: "\\.\COM12" (the only form that reaches
// COM10 and above); a name that already starts with "\\" is kept.
std::string ComDevicePath(const std::string& name);

// The FTDI ports of a list, sorted by number; ports that are not COM<n>
// names come last, in their order.
std::vector<ComPortEntry> FtdiPorts(const std::vector<ComPortEntry>& all);

// A driver version "a.b.c[.d]" as the D2XX library reports its own: 0x00AABBCC
// with each part's decimal digits as hex digits ("2.12.36" is 0x00021236);
// 0 when it cannot be read.
uint32_t PackDriverVersion(const std::string& text);

class ComApi {
public:
    using Handle = void*;
    virtual ~ComApi() = default;

    // Every serial port present.
    virtual std::vector<ComPortEntry> ListPorts() = 0;
    // Opens a port by its device path (ComDevicePath), exclusive; why is the
    // system's reason on failure.
    virtual bool Open(const std::string& devicePath, Handle& handle, std::string& why) = 0;
    virtual void Close(Handle handle) = 0;
    // The line: baud, 7 or 8 bits, stop bits as the D2XX library codes them
    // (0 one, 2 two), parity 0 none, 1 odd, 2 even, 3 mark, 4 space; no flow control.
    virtual bool SetLine(Handle handle, uint32_t baud, uint8_t bits, uint8_t stopBits,
                         uint8_t parity) = 0;
    virtual bool SetTimeouts(Handle handle, uint32_t readMs, uint32_t writeMs) = 0;
    // Empties the receive (mask bit 1) and transmit (bit 2) buffers.
    virtual bool Purge(Handle handle, uint32_t mask) = 0;
    // Bytes waiting both ways; false when the port is gone.
    virtual bool Queues(Handle handle, uint32_t& rxQueue, uint32_t& txQueue) = 0;
    virtual bool Read(Handle handle, uint8_t* data, uint32_t len, uint32_t& got) = 0;
    virtual bool Write(Handle handle, const uint8_t* data, uint32_t len, uint32_t& written) = 0;
    // Blocks until a byte arrives or ms have passed.
    virtual void WaitArrival(Handle handle, uint32_t ms) = 0;
};

class ComDriver : public FtDriver {
public:
    ComDriver(std::unique_ptr<ComApi> api, std::optional<std::string> explicitPort = std::nullopt);
    ~ComDriver() override;
    ComDriver(const ComDriver&) = delete;
    ComDriver& operator=(const ComDriver&) = delete;

    // The ports of the last device list.
    std::vector<ComPortEntry> ListedPorts() const;

    FtProblem LastProblem() const override;
    FtStatus CreateDeviceInfoList(uint32_t& count) override;
    FtStatus Open(int index, FtHandle& handle) override;
    FtStatus Close(FtHandle handle) override;
    // Empties both buffers and sets the line again.
    FtStatus ResetDevice(FtHandle handle) override;
    // 0 is refused (InvalidBaudRate).
    FtStatus SetBaudRate(FtHandle handle, uint32_t baud) override;
    // As ComApi::SetLine; anything else: InvalidParameter.
    FtStatus SetDataCharacteristics(FtHandle handle, uint8_t bits, uint8_t stopBits,
                                    uint8_t parity) override;
    FtStatus SetTimeouts(FtHandle handle, uint32_t readMs, uint32_t writeMs) override;
    FtStatus SetLatencyTimer(FtHandle handle, uint8_t ms) override;
    // The port driver's version (PackDriverVersion); 0 when unknown.
    FtStatus GetDriverVersion(FtHandle handle, uint32_t& version) override;
    FtStatus Write(FtHandle handle, const uint8_t* data, uint32_t len, uint32_t& written) override;
    FtStatus Read(FtHandle handle, uint8_t* data, uint32_t len, uint32_t& got) override;
    // events is always 0.
    FtStatus GetStatus(FtHandle handle, uint32_t& rxQueue, uint32_t& txQueue,
                       uint32_t& events) override;
    FtStatus Purge(FtHandle handle, uint32_t mask) override;
    FtStatus WaitForQueue(FtHandle handle, uint32_t n, uint32_t timeoutMs,
                          uint32_t& rxQueue) override;

private:
    struct Port {
        ComApi::Handle h = nullptr;
        ComPortEntry entry;
        uint32_t baud = 9600;
        uint8_t bits = 8, stopBits = 0, parity = 0;
    };
    Port* Find(FtHandle handle);

    std::unique_ptr<ComApi> api_;
    std::optional<std::string> explicitPort_;
    mutable std::mutex m_;
    std::vector<ComPortEntry> list_;
    std::map<FtHandle, Port> open_;
    FtHandle next_ = 1;
    FtProblem problem_;
};

}  // namespace zjig
