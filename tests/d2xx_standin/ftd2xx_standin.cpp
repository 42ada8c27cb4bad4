// A stand-in ftd2xx.dll for the tests: the calls of FTDI's D2XX library that
// the program resolves, with the library's calling convention (WINAPI) and
// status codes, and behind them the simulated JIG of --simulate (its modules
// and benches). Never shipped: the Windows programs meet it only when a test
// puts it beside them.
//
// What is plugged in and what goes wrong is read once, at the first call,
// from the environment variable ZJIG_STANDIN: settings separated by ';'.
//   devices=LIST   the device list in order, comma-separated (default: jig):
//                  jig     the simulated JIG (at most one)
//                  silent  an FTDI device that takes bytes and never answers
//                  busy    an FTDI device in use elsewhere (FT_Open fails)
//                  an empty list: no device
//   bench=NAME     the bench on the JIG (the names of --sim-bench)
//   firmware=TEXT  the firmware the JIG runs (as --sim-firmware)
//   timing=wire    the JIG answers at the real wire's pace (default instant)
//   fault=F        on the JIG: unplug-after:N (gone once it has sent N bytes),
//                  unplug-after-host:N (gone once the host has written N
//                  bytes), silent (never answers), silent-after:N
//   trace=FILE     appends a line to FILE for every FT_Open: "FT_Open INDEX
//                  STATUS" (the order in which the program tries devices)
// Once the JIG is gone every call on its handle answers FT_IO_ERROR.
// A setting it does not know makes FT_CreateDeviceInfoList fail with
// FT_OTHER_ERROR, and the reason goes to the standard error.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/d2xx_driver.h"
#include "sim/bench.h"
#include "sim/sim_driver.h"
#include "sim/sim_jig.h"

namespace {

using namespace zjig;
using FT_STATUS = ULONG;
using FT_HANDLE = void*;

FT_STATUS ToD2xx(FtStatus st) {
    switch (st) {
        case FtStatus::Ok: return d2xx::FT_OK;
        case FtStatus::InvalidHandle: return d2xx::FT_INVALID_HANDLE;
        case FtStatus::DeviceNotFound: return d2xx::FT_DEVICE_NOT_FOUND;
        case FtStatus::DeviceNotOpened: return d2xx::FT_DEVICE_NOT_OPENED;
        case FtStatus::IoError: return d2xx::FT_IO_ERROR;
        case FtStatus::InsufficientResources: return d2xx::FT_INSUFFICIENT_RESOURCES;
        case FtStatus::InvalidParameter: return d2xx::FT_INVALID_PARAMETER;
        case FtStatus::InvalidBaudRate: return d2xx::FT_INVALID_BAUD_RATE;
        case FtStatus::OtherError: return d2xx::FT_OTHER_ERROR;
    }
    return d2xx::FT_OTHER_ERROR;
}

struct Device {
    std::shared_ptr<sim::SimSerial> serial;
    bool busy = false;
    std::string description;
    std::string serialNumber;
};

// One open device: the simulated driver's handle and the arrival event the
// program registered, signalled by a watcher thread on every new byte.
struct Open {
    FtHandle sim = kNoHandle;
    std::shared_ptr<sim::SimSerial> serial;
    std::mutex m;
    HANDLE event = nullptr;
    std::atomic<bool> stop{false};
    std::thread watcher;
};

class StandIn {
public:
    StandIn() {
        const char* text = std::getenv("ZJIG_STANDIN");
        std::string devices = "jig", bench, firmware, timing, fault;
        std::stringstream settings(text ? text : "");
        std::string item;
        while (std::getline(settings, item, ';')) {
            if (item.empty()) continue;
            const auto eq = item.find('=');
            const std::string key = item.substr(0, eq);
            const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
            if (key == "devices")
                devices = value;
            else if (key == "bench")
                bench = value;
            else if (key == "firmware")
                firmware = value;
            else if (key == "timing")
                timing = value;
            else if (key == "fault")
                fault = value;
            else if (key == "trace")
                trace_ = value;
            else
                Refuse("unknown setting " + item);
        }
        std::stringstream list(devices);
        while (std::getline(list, item, ',')) {
            if (item == "jig" && !jig_) {
                jig_ = std::make_unique<sim::SimJig>();
                sim::InstallSimModules(*jig_);
                if (!firmware.empty()) jig_->version = firmware;
                if (!bench.empty() && !sim::AttachSimBench(*jig_, bench))
                    Refuse("unknown bench " + bench);
                sim::WireTiming wire;
                wire.enabled = timing == "wire";
                jig_->Serial()->SetTiming(wire);
                if (!ApplyFault(*jig_->Serial(), fault)) Refuse("unknown fault " + fault);
                jig_->PowerOn();
                Add(jig_->Serial(), false, "ZJ000001");
            } else if (item == "silent" || item == "busy") {
                Add(sim::MakeSilentDevice("FT232R USB UART"), item == "busy",
                    "ZJ00010" + std::to_string(devices_.size()));
            } else {
                Refuse("unknown device " + item);
            }
        }
    }

    FT_STATUS ListDevices(DWORD& count) {
        count = 0;
        if (!refusal_.empty()) return d2xx::FT_OTHER_ERROR;
        uint32_t n = 0;
        const FtStatus st = driver_.CreateDeviceInfoList(n);
        if (st != FtStatus::Ok) return ToD2xx(st);
        // The simulated driver lists the devices still there, in order.
        std::lock_guard lock(m_);
        listed_.clear();
        for (size_t i = 0; i < devices_.size(); ++i)
            if (!devices_[i].serial->Gone()) listed_.push_back(i);
        count = n;
        return d2xx::FT_OK;
    }
    const Device* Listed(DWORD index) {
        std::lock_guard lock(m_);
        return index < listed_.size() ? &devices_[listed_[index]] : nullptr;
    }
    Open* OpenDevice(int index, FT_STATUS& st) {
        Open* open = TryOpen(index, st);
        if (!trace_.empty()) {
            if (FILE* f = std::fopen(trace_.c_str(), "a")) {
                std::fprintf(f, "FT_Open %d %lu\n", index, st);
                std::fclose(f);
            }
        }
        return open;
    }
    Open* TryOpen(int index, FT_STATUS& st) {
        const Device* device = index >= 0 ? Listed(static_cast<DWORD>(index)) : nullptr;
        if (!device) {
            st = d2xx::FT_DEVICE_NOT_FOUND;
            return nullptr;
        }
        if (device->busy) {
            st = d2xx::FT_DEVICE_NOT_OPENED;
            return nullptr;
        }
        auto open = std::make_unique<Open>();
        st = ToD2xx(driver_.Open(index, open->sim));
        if (st != d2xx::FT_OK) return nullptr;
        open->serial = device->serial;
        std::lock_guard lock(m_);
        Open* raw = open.get();
        open_[raw] = std::move(open);
        return raw;
    }
    // The open device of a handle; nullptr for a handle not open.
    Open* Find(FT_HANDLE handle) {
        std::lock_guard lock(m_);
        auto it = open_.find(static_cast<Open*>(handle));
        return it == open_.end() ? nullptr : it->second.get();
    }
    FT_STATUS Close(FT_HANDLE handle) {
        std::unique_ptr<Open> open;
        {
            std::lock_guard lock(m_);
            auto it = open_.find(static_cast<Open*>(handle));
            if (it == open_.end()) return d2xx::FT_INVALID_HANDLE;
            open = std::move(it->second);
            open_.erase(it);
        }
        open->stop = true;
        if (open->watcher.joinable()) open->watcher.join();
        return ToD2xx(driver_.Close(open->sim));
    }
    sim::SimDriver& Driver() { return driver_; }

private:
    void Refuse(const std::string& why) {
        if (refusal_.empty()) {
            refusal_ = why;
            std::fprintf(stderr, "stand-in ftd2xx.dll: ZJIG_STANDIN: %s\n", why.c_str());
        }
    }
    static bool ApplyFault(sim::SimSerial& serial, const std::string& fault) {
        if (fault.empty()) return true;
        if (fault == "silent") {
            serial.StopAnswering();
            return true;
        }
        const auto colon = fault.find(':');
        if (colon == std::string::npos) return false;
        const std::string kind = fault.substr(0, colon);
        char* end = nullptr;
        const unsigned long long n = std::strtoull(fault.c_str() + colon + 1, &end, 10);
        if (*end != '\0' || colon + 1 == fault.size()) return false;
        if (kind == "unplug-after")
            serial.UnplugAfterDeviceBytes(n);
        else if (kind == "unplug-after-host")
            serial.UnplugAfterHostBytes(n);
        else if (kind == "silent-after")
            serial.StopAnsweringAfterDeviceBytes(n);
        else
            return false;
        return true;
    }
    void Add(std::shared_ptr<sim::SimSerial> serial, bool busy, std::string number) {
        driver_.Plug(serial);
        devices_.push_back({serial, busy, "FT232R USB UART", std::move(number)});
    }

    std::mutex m_;
    std::string refusal_;
    std::string trace_;
    std::unique_ptr<sim::SimJig> jig_;
    sim::SimDriver driver_;
    std::vector<Device> devices_;
    std::vector<size_t> listed_;
    std::map<Open*, std::unique_ptr<Open>> open_;
};

// Made at the first call and never destroyed: at the process's end its
// threads are gone already, and nothing may wait for them.
StandIn& Instance() {
    static StandIn* standIn = new StandIn;
    return *standIn;
}

// The watcher of an open device: signals the event on every byte that
// reaches the host, and once more when the device is gone.
void Watch(Open* open) {
    uint64_t arrived = 0;
    while (!open->stop) {
        const auto now = open->serial->HostWaitArrived(arrived, 50);
        std::lock_guard lock(open->m);
        if (!now) {
            SetEvent(open->event);
            return;
        }
        if (*now > arrived) {
            arrived = *now;
            SetEvent(open->event);
        }
    }
}

// The calls on an open device: FT_INVALID_HANDLE for a handle not open,
// FT_IO_ERROR once the device is gone.
#define STANDIN_OPEN(handle)                   \
    Open* open = Instance().Find(handle);      \
    if (!open) return d2xx::FT_INVALID_HANDLE; \
    if (open->serial->Gone()) return d2xx::FT_IO_ERROR

}  // namespace

extern "C" {

__declspec(dllexport) FT_STATUS WINAPI FT_CreateDeviceInfoList(LPDWORD numDevs) {
    if (!numDevs) return d2xx::FT_INVALID_PARAMETER;
    return Instance().ListDevices(*numDevs);
}

__declspec(dllexport) FT_STATUS WINAPI
    FT_GetDeviceInfoDetail(DWORD index, LPDWORD flags, LPDWORD type, LPDWORD id, LPDWORD locId,
                           LPVOID serialNumber, LPVOID description, FT_HANDLE* handle) {
    const Device* device = Instance().Listed(index);
    if (!device) return d2xx::FT_DEVICE_NOT_FOUND;
    if (flags) *flags = (device->busy ? d2xx::FT_FLAGS_OPENED : 0);
    if (type) *type = 5;  // FT_DEVICE_232R
    if (id) *id = 0x04036001;
    if (locId) *locId = 0x1000 + index;
    // The guide's buffers: 16 characters of serial number, 64 of description.
    if (serialNumber)
        std::snprintf(static_cast<char*>(serialNumber), 17, "%s", device->serialNumber.c_str());
    if (description)
        std::snprintf(static_cast<char*>(description), 65, "%s", device->description.c_str());
    if (handle) *handle = nullptr;
    return d2xx::FT_OK;
}

__declspec(dllexport) FT_STATUS WINAPI FT_Open(int deviceNumber, FT_HANDLE* handle) {
    if (!handle) return d2xx::FT_INVALID_PARAMETER;
    *handle = nullptr;
    FT_STATUS st = d2xx::FT_OK;
    *handle = Instance().OpenDevice(deviceNumber, st);
    return st;
}

__declspec(dllexport) FT_STATUS WINAPI FT_Close(FT_HANDLE handle) {
    return Instance().Close(handle);
}

__declspec(dllexport) FT_STATUS WINAPI FT_ResetDevice(FT_HANDLE handle) {
    STANDIN_OPEN(handle);
    return ToD2xx(Instance().Driver().ResetDevice(open->sim));
}

__declspec(dllexport) FT_STATUS WINAPI FT_SetBaudRate(FT_HANDLE handle, ULONG baudRate) {
    STANDIN_OPEN(handle);
    return ToD2xx(Instance().Driver().SetBaudRate(open->sim, baudRate));
}

__declspec(dllexport) FT_STATUS WINAPI
    FT_SetDataCharacteristics(FT_HANDLE handle, UCHAR wordLength, UCHAR stopBits, UCHAR parity) {
    STANDIN_OPEN(handle);
    return ToD2xx(
        Instance().Driver().SetDataCharacteristics(open->sim, wordLength, stopBits, parity));
}

__declspec(dllexport) FT_STATUS WINAPI
    FT_SetTimeouts(FT_HANDLE handle, ULONG readTimeout, ULONG writeTimeout) {
    STANDIN_OPEN(handle);
    return ToD2xx(Instance().Driver().SetTimeouts(open->sim, readTimeout, writeTimeout));
}

__declspec(dllexport) FT_STATUS WINAPI FT_SetLatencyTimer(FT_HANDLE handle, UCHAR latency) {
    STANDIN_OPEN(handle);
    return ToD2xx(Instance().Driver().SetLatencyTimer(open->sim, latency));
}

__declspec(dllexport) FT_STATUS WINAPI FT_GetDriverVersion(FT_HANDLE handle, LPDWORD version) {
    STANDIN_OPEN(handle);
    if (!version) return d2xx::FT_INVALID_PARAMETER;
    uint32_t v = 0;
    const FT_STATUS st = ToD2xx(Instance().Driver().GetDriverVersion(open->sim, v));
    *version = v;
    return st;
}

__declspec(dllexport) FT_STATUS WINAPI
    FT_Write(FT_HANDLE handle, LPVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten) {
    if (bytesWritten) *bytesWritten = 0;
    STANDIN_OPEN(handle);
    if (!buffer || !bytesWritten) return d2xx::FT_INVALID_PARAMETER;
    uint32_t n = 0;
    const FT_STATUS st = ToD2xx(
        Instance().Driver().Write(open->sim, static_cast<const uint8_t*>(buffer), bytesToWrite, n));
    *bytesWritten = n;
    return st;
}

__declspec(dllexport) FT_STATUS WINAPI
    FT_Read(FT_HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesReturned) {
    if (bytesReturned) *bytesReturned = 0;
    STANDIN_OPEN(handle);
    if (!buffer || !bytesReturned) return d2xx::FT_INVALID_PARAMETER;
    uint32_t n = 0;
    const FT_STATUS st =
        ToD2xx(Instance().Driver().Read(open->sim, static_cast<uint8_t*>(buffer), bytesToRead, n));
    *bytesReturned = n;
    return st;
}

// The receive queue as the simulated JIG has it once its firmware is idle:
// its work takes no time, so a loaded machine never shows an answer late.
__declspec(dllexport) FT_STATUS WINAPI FT_GetQueueStatus(FT_HANDLE handle, LPDWORD rxBytes) {
    if (rxBytes) *rxBytes = 0;
    STANDIN_OPEN(handle);
    if (!rxBytes) return d2xx::FT_INVALID_PARAMETER;
    const auto queued = open->serial->HostWait(UINT32_MAX, 0);
    if (!queued) return d2xx::FT_IO_ERROR;
    *rxBytes = *queued;
    return d2xx::FT_OK;
}

__declspec(dllexport) FT_STATUS WINAPI
    FT_GetStatus(FT_HANDLE handle, LPDWORD rxBytes, LPDWORD txBytes, LPDWORD eventDWord) {
    STANDIN_OPEN(handle);
    if (!rxBytes || !txBytes || !eventDWord) return d2xx::FT_INVALID_PARAMETER;
    const auto queued = open->serial->HostWait(UINT32_MAX, 0);
    if (!queued) return d2xx::FT_IO_ERROR;
    *rxBytes = *queued;
    *txBytes = 0;
    *eventDWord = 0;
    return d2xx::FT_OK;
}

__declspec(dllexport) FT_STATUS WINAPI FT_Purge(FT_HANDLE handle, ULONG mask) {
    STANDIN_OPEN(handle);
    return ToD2xx(Instance().Driver().Purge(open->sim, mask));
}

// Only the receive event is offered (FT_EVENT_RXCHAR), on an event handle
// the caller made; the stand-in signals it, the caller waits on it.
__declspec(dllexport) FT_STATUS WINAPI
    FT_SetEventNotification(FT_HANDLE handle, DWORD eventMask, PVOID param) {
    STANDIN_OPEN(handle);
    if (eventMask != d2xx::FT_EVENT_RXCHAR || !param) return d2xx::FT_INVALID_PARAMETER;
    std::lock_guard lock(open->m);
    if (open->watcher.joinable()) return d2xx::FT_OTHER_ERROR;
    open->event = static_cast<HANDLE>(param);
    open->watcher = std::thread(Watch, open);
    return d2xx::FT_OK;
}

}  // extern "C"
