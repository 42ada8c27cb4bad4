/*
 * Adapts the D2xxApi seam to the FtDriver interface. Each FtHandle that Open gives out maps to one
 * library handle in open_. Each call looks up its handle under the mutex and then calls the
 * library outside it, so a Write from another thread can go ahead during a WaitForQueue.
 * CreateDeviceInfoList and Open also record an FtProblem text that names the library status. Open
 * keeps a device only once its arrival event is armed, because WaitForQueue blocks on that event
 * between checks of the receive queue.
 */
#include "link/d2xx_driver.h"

#include <chrono>
#include <cstdio>

namespace zjig {

namespace {

// Indexed by the status code itself, so the order must match the d2xx constants from FT_OK (0) to
// FT_DEVICE_LIST_NOT_READY (19).
const char* const kStatusNames[] = {
    "FT_OK",
    "FT_INVALID_HANDLE",
    "FT_DEVICE_NOT_FOUND",
    "FT_DEVICE_NOT_OPENED",
    "FT_IO_ERROR",
    "FT_INSUFFICIENT_RESOURCES",
    "FT_INVALID_PARAMETER",
    "FT_INVALID_BAUD_RATE",
    "FT_DEVICE_NOT_OPENED_FOR_ERASE",
    "FT_DEVICE_NOT_OPENED_FOR_WRITE",
    "FT_FAILED_TO_WRITE_DEVICE",
    "FT_EEPROM_READ_FAILED",
    "FT_EEPROM_WRITE_FAILED",
    "FT_EEPROM_ERASE_FAILED",
    "FT_EEPROM_NOT_PRESENT",
    "FT_EEPROM_NOT_PROGRAMMED",
    "FT_INVALID_ARGS",
    "FT_NOT_SUPPORTED",
    "FT_OTHER_ERROR",
    "FT_DEVICE_LIST_NOT_READY",
};

}  // namespace

// Several library codes fold into one FtStatus. The EEPROM codes, FT_NOT_SUPPORTED,
// FT_OTHER_ERROR, FT_DEVICE_LIST_NOT_READY and any unlisted code all become OtherError.
FtStatus MapD2xxStatus(uint32_t status) {
    using namespace d2xx;
    switch (status) {
        case FT_OK: return FtStatus::Ok;
        case FT_INVALID_HANDLE: return FtStatus::InvalidHandle;
        case FT_DEVICE_NOT_FOUND: return FtStatus::DeviceNotFound;
        case FT_DEVICE_NOT_OPENED:
        case FT_DEVICE_NOT_OPENED_FOR_ERASE:
        case FT_DEVICE_NOT_OPENED_FOR_WRITE: return FtStatus::DeviceNotOpened;
        case FT_IO_ERROR:
        case FT_FAILED_TO_WRITE_DEVICE: return FtStatus::IoError;
        case FT_INSUFFICIENT_RESOURCES: return FtStatus::InsufficientResources;
        case FT_INVALID_PARAMETER:
        case FT_INVALID_ARGS: return FtStatus::InvalidParameter;
        case FT_INVALID_BAUD_RATE: return FtStatus::InvalidBaudRate;
        default: return FtStatus::OtherError;
    }
}

std::string D2xxStatusName(uint32_t status) {
    // Codes beyond the table get a numeric name; 42 gives "FT_STATUS 42".
    if (status < std::size(kStatusNames)) return kStatusNames[status];
    return "FT_STATUS " + std::to_string(status);
}

std::string DescribeD2xxDevice(const D2xxDeviceInfo& info) {
    char ids[16];
    // The id splits into two four-digit hex halves, so 0x04036001 gives "0403:6001"; the nine
    // characters fit the 16-byte buffer.
    std::snprintf(ids, sizeof ids, "%04X:%04X", (info.id >> 16) & 0xFFFFu, info.id & 0xFFFFu);
    std::string details = ids;
    if (!info.serial.empty()) details += ", serial " + info.serial;
    if (info.flags & d2xx::FT_FLAGS_OPENED) details += ", in use";
    if (info.description.empty()) return details;
    return info.description + " (" + details + ")";
}

D2xxDriver::D2xxDriver(std::unique_ptr<D2xxApi> api) : api_(std::move(api)) {}

D2xxDriver::~D2xxDriver() {
    std::lock_guard lock(m_);
    // Every handle still open is closed with the library here, while api_ is still alive.
    for (auto& [id, h] : open_) api_->Close(h);
}

std::vector<D2xxDeviceInfo> D2xxDriver::ListedDevices() const {
    std::lock_guard lock(m_);
    return list_;
}

FtProblem D2xxDriver::LastProblem() const {
    std::lock_guard lock(m_);
    return problem_;
}

bool D2xxDriver::Find(FtHandle handle, D2xxApi::Handle& out) const {
    std::lock_guard lock(m_);
    auto it = open_.find(handle);
    if (it == open_.end()) return false;
    out = it->second;
    return true;
}

// The library is asked before the lock is taken. The previous list and problem are cleared even
// when the call fails, so ListedDevices then returns an empty list.
FtStatus D2xxDriver::CreateDeviceInfoList(uint32_t& count) {
    count = 0;
    uint32_t n = 0;
    const uint32_t st = api_->CreateDeviceInfoList(n);
    std::lock_guard lock(m_);
    problem_ = {};
    list_.clear();
    if (st != d2xx::FT_OK) {
        problem_.text = "FT_CreateDeviceInfoList: " + D2xxStatusName(st);
        return MapD2xxStatus(st);
    }
    for (uint32_t i = 0; i < n; ++i) {
        D2xxDeviceInfo info;
        // An entry whose details cannot be read is still a device to try.
        if (api_->GetDeviceInfoDetail(i, info) != d2xx::FT_OK) info = {};
        list_.push_back(info);
    }
    count = n;
    return FtStatus::Ok;
}

FtStatus D2xxDriver::Open(int index, FtHandle& handle) {
    handle = kNoHandle;
    D2xxApi::Handle h = nullptr;
    const uint32_t st = api_->Open(index, h);
    std::lock_guard lock(m_);
    problem_ = {};
    if (st != d2xx::FT_OK) {
        // The message names the index and, when the index falls inside the last device list, that
        // entry's description, such as "device 0 ... (0403:6001, in use): FT_DEVICE_NOT_OPENED".
        std::string who = "device " + std::to_string(index);
        if (index >= 0 && static_cast<size_t>(index) < list_.size())
            who += " " + DescribeD2xxDevice(list_[index]);
        problem_.text = who + ": " + D2xxStatusName(st);
        return MapD2xxStatus(st);
    }
    // Without the arrival event the waits could not block: the device is
    // refused rather than polled.
    const uint32_t armed = api_->ArmArrivalEvent(h);
    if (armed != d2xx::FT_OK) {
        api_->Close(h);
        problem_.text = "device " + std::to_string(index) +
                        ": FT_SetEventNotification: " + D2xxStatusName(armed);
        return MapD2xxStatus(armed);
    }
    // Handles count up from 1 and are not reused, so a stale handle kept after Close finds nothing
    // in open_.
    handle = next_++;
    open_[handle] = h;
    return FtStatus::Ok;
}

FtStatus D2xxDriver::Close(FtHandle handle) {
    D2xxApi::Handle h = nullptr;
    {
        std::lock_guard lock(m_);
        auto it = open_.find(handle);
        if (it == open_.end()) return FtStatus::InvalidHandle;
        h = it->second;
        // The entry is removed under the lock before the library call, so a second Close of the
        // same handle returns InvalidHandle instead of closing twice.
        open_.erase(it);
    }
    return MapD2xxStatus(api_->Close(h));
}

// Each wrapped call looks up the handle, returning InvalidHandle when it is absent, and maps the
// library's status; the library call runs without holding m_.
#define ZJIG_D2XX_CALL(call)                              \
    D2xxApi::Handle h = nullptr;                          \
    if (!Find(handle, h)) return FtStatus::InvalidHandle; \
    return MapD2xxStatus(api_->call)

FtStatus D2xxDriver::ResetDevice(FtHandle handle) { ZJIG_D2XX_CALL(ResetDevice(h)); }
FtStatus D2xxDriver::SetBaudRate(FtHandle handle, uint32_t baud) {
    ZJIG_D2XX_CALL(SetBaudRate(h, baud));
}
FtStatus D2xxDriver::SetDataCharacteristics(FtHandle handle, uint8_t bits, uint8_t stopBits,
                                            uint8_t parity) {
    ZJIG_D2XX_CALL(SetDataCharacteristics(h, bits, stopBits, parity));
}
FtStatus D2xxDriver::SetTimeouts(FtHandle handle, uint32_t readMs, uint32_t writeMs) {
    ZJIG_D2XX_CALL(SetTimeouts(h, readMs, writeMs));
}
FtStatus D2xxDriver::SetLatencyTimer(FtHandle handle, uint8_t ms) {
    ZJIG_D2XX_CALL(SetLatencyTimer(h, ms));
}
FtStatus D2xxDriver::GetDriverVersion(FtHandle handle, uint32_t& version) {
    ZJIG_D2XX_CALL(GetDriverVersion(h, version));
}
FtStatus D2xxDriver::Write(FtHandle handle, const uint8_t* data, uint32_t len, uint32_t& written) {
    // The outputs are zeroed first, so an unknown handle leaves them at 0.
    written = 0;
    ZJIG_D2XX_CALL(Write(h, data, len, written));
}
FtStatus D2xxDriver::Read(FtHandle handle, uint8_t* data, uint32_t len, uint32_t& got) {
    got = 0;
    ZJIG_D2XX_CALL(Read(h, data, len, got));
}
FtStatus D2xxDriver::GetStatus(FtHandle handle, uint32_t& rxQueue, uint32_t& txQueue,
                               uint32_t& events) {
    rxQueue = txQueue = events = 0;
    ZJIG_D2XX_CALL(GetStatus(h, rxQueue, txQueue, events));
}
FtStatus D2xxDriver::Purge(FtHandle handle, uint32_t mask) { ZJIG_D2XX_CALL(Purge(h, mask)); }

#undef ZJIG_D2XX_CALL

// Returns Ok both when n bytes are queued and when the time runs out; the caller tells the two
// apart by rxQueue. Example with n = 10 and timeoutMs = 100: the first check finds 4 bytes; the
// wait wakes at about 30 ms with 7 queued; it waits up to about 70 ms more and returns Ok with the
// last count found. With timeoutMs = 0 the queue is checked once.
FtStatus D2xxDriver::WaitForQueue(FtHandle handle, uint32_t n, uint32_t timeoutMs,
                                  uint32_t& rxQueue) {
    rxQueue = 0;
    D2xxApi::Handle h = nullptr;
    if (!Find(handle, h)) return FtStatus::InvalidHandle;
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The queue is looked at after every wake-up: the event may stand
        // for bytes read already, or for fewer bytes than asked.
        const uint32_t st = api_->GetQueueStatus(h, rxQueue);
        if (st != d2xx::FT_OK) return MapD2xxStatus(st);
        if (rxQueue >= n) return FtStatus::Ok;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return FtStatus::Ok;
        // The result of WaitArrival is not needed, since a signal and a time-out both lead back to
        // the queue check, which decides.
        api_->WaitArrival(h, static_cast<uint32_t>(left));
    }
}

}  // namespace zjig
