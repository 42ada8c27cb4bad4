/*
 * Implements the FTDI driver interface over COM ports reached through a ComApi.
 * CreateDeviceInfoList stores a snapshot of ports in list_; Open takes an index into that
 * snapshot, opens the port, sets a known line and hands out an integer handle mapped to a Port
 * record. Each later call finds that record by handle and forwards to ComApi, keeping the line
 * settings so ResetDevice can apply them again. The mutex guards the list, the open map, the
 * handle counter and the last problem.
 */
#include "link/com_driver.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace zjig {

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Four hex digits after key ("VID_"), or nullopt.
std::optional<uint16_t> HexAfter(const std::string& upper, const std::string& key) {
    const size_t at = upper.find(key);
    // Only the first occurrence of key is looked at, and four characters must follow it: "VID_403"
    // at the end of the string gives nullopt.
    if (at == std::string::npos || at + key.size() + 4 > upper.size()) return std::nullopt;
    uint16_t v = 0;
    for (size_t i = at + key.size(); i < at + key.size() + 4; ++i) {
        const char c = upper[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        v = static_cast<uint16_t>(v * 16 + d);
    }
    return v;
}

constexpr uint16_t kFtdiVendor = 0x0403;

}  // namespace

std::optional<UsbIds> ParseUsbIds(const std::string& hardwareId) {
    const std::string upper = Upper(hardwareId);
    const auto vid = HexAfter(upper, "VID_");
    if (!vid) return std::nullopt;
    UsbIds ids;
    ids.vendor = *vid;
    // A missing or malformed PID still gives the IDs, with product 0; only the vendor is required.
    ids.product = HexAfter(upper, "PID_").value_or(0);
    return ids;
}

unsigned ComPortNumber(const std::string& name) {
    const std::string upper = Upper(name);
    // Only names of 4 to 9 characters pass, "COM" plus one to six digits: "com12" gives 12, while
    // "COMX" and "COM0" give 0, the last because its digits are zero.
    if (upper.size() < 4 || upper.compare(0, 3, "COM") != 0 || upper.size() > 9) return 0;
    unsigned n = 0;
    for (size_t i = 3; i < upper.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(upper[i]))) return 0;
        n = n * 10 + static_cast<unsigned>(upper[i] - '0');
    }
    return n;
}

std::string ComDevicePath(const std::string& name) {
    // rfind at position 0 is a prefix test; "COM12" becomes \\.\COM12.
    if (name.rfind("\\\\", 0) == 0) return name;
    return "\\\\.\\" + name;
}

std::vector<ComPortEntry> FtdiPorts(const std::vector<ComPortEntry>& all) {
    std::vector<ComPortEntry> out;
    for (const ComPortEntry& e : all) {
        const auto ids = ParseUsbIds(e.hardwareId);
        if (ids && ids->vendor == kFtdiVendor) out.push_back(e);
    }
    std::stable_sort(out.begin(), out.end(), [](const ComPortEntry& a, const ComPortEntry& b) {
        const unsigned na = ComPortNumber(a.name), nb = ComPortNumber(b.name);
        // Numbered ports come before unnumbered ones, and two unnumbered ones compare equal, so
        // the stable sort keeps their input order: COM10, LPT1, COM3 becomes COM3, COM10, LPT1.
        if (na == 0 || nb == 0) return na != 0 && nb == 0;
        return na < nb;
    });
    return out;
}

uint32_t PackDriverVersion(const std::string& text) {
    uint32_t packed = 0;
    size_t pos = 0;
    for (int part = 0; part < 3; ++part) {
        size_t end = pos;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end == pos || end - pos > 2) return 0;
        uint32_t digits = 0;
        for (size_t i = pos; i < end; ++i)
            digits = digits * 16 + static_cast<uint32_t>(text[i] - '0');
        packed = packed << 8 | digits;
        if (part < 2) {
            if (end >= text.size() || text[end] != '.') return 0;
            pos = end + 1;
        } else if (end < text.size() && text[end] != '.') {
            return 0;
        }
    }
    return packed;
}

ComDriver::ComDriver(std::unique_ptr<ComApi> api, std::optional<std::string> explicitPort)
    : api_(std::move(api)), explicitPort_(std::move(explicitPort)) {}

ComDriver::~ComDriver() {
    for (auto& [id, port] : open_) api_->Close(port.h);
}

std::vector<ComPortEntry> ComDriver::ListedPorts() const {
    std::lock_guard lock(m_);
    return list_;
}

FtProblem ComDriver::LastProblem() const {
    std::lock_guard lock(m_);
    return problem_;
}

ComDriver::Port* ComDriver::Find(FtHandle handle) {
    std::lock_guard lock(m_);
    auto it = open_.find(handle);
    return it == open_.end() ? nullptr : &it->second;
}

FtStatus ComDriver::CreateDeviceInfoList(uint32_t& count) {
    std::vector<ComPortEntry> found;
    if (explicitPort_) {
        ComPortEntry named;
        named.name = *explicitPort_;
        // What the system knows of the named port (its driver's version).
        for (const ComPortEntry& e : api_->ListPorts())
            if (Upper(e.name) == Upper(*explicitPort_)) named = e;
        // The search ignores case and keeps the last match; without one the entry holds only the
        // name, so its driver version stays empty.
        found.push_back(named);
    } else {
        found = FtdiPorts(api_->ListPorts());
    }
    std::lock_guard lock(m_);
    problem_ = {};
    list_ = std::move(found);
    // An empty list still returns Ok with a count of 0; the reason is left for LastProblem.
    if (list_.empty()) problem_.text = "no COM port of an FTDI device (USB vendor 0403)";
    count = static_cast<uint32_t>(list_.size());
    return FtStatus::Ok;
}

FtStatus ComDriver::Open(int index, FtHandle& handle) {
    // The handle is cleared first so every failure path leaves kNoHandle.
    handle = kNoHandle;
    ComPortEntry entry;
    {
        std::lock_guard lock(m_);
        problem_ = {};
        if (index < 0 || static_cast<size_t>(index) >= list_.size())
            return FtStatus::DeviceNotFound;
        // The entry is copied under the lock so a new device list made while the port opens cannot
        // change it.
        entry = list_[index];
    }
    ComApi::Handle h = nullptr;
    std::string why;
    if (!api_->Open(ComDevicePath(entry.name), h, why)) {
        std::lock_guard lock(m_);
        problem_.text = entry.name + ": " + why;
        return FtStatus::DeviceNotOpened;
    }
    // The Port defaults give 9600 baud, 8 bits, one stop bit and no parity; reads and writes time
    // out after 200 ms until SetTimeouts changes them.
    Port port;
    port.h = h;
    port.entry = entry;
    // A known state: the line at its defaults, nothing waiting.
    if (!api_->SetLine(h, port.baud, port.bits, port.stopBits, port.parity) ||
        !api_->SetTimeouts(h, 200, 200)) {
        api_->Close(h);
        std::lock_guard lock(m_);
        problem_.text = entry.name + ": the port refuses serial settings";
        return FtStatus::DeviceNotOpened;
    }
    api_->Purge(h, kPurgeRx | kPurgeTx);
    std::lock_guard lock(m_);
    // Handles count up from 1 and are not reused within one driver.
    handle = next_++;
    open_[handle] = port;
    return FtStatus::Ok;
}

FtStatus ComDriver::Close(FtHandle handle) {
    ComApi::Handle h = nullptr;
    {
        std::lock_guard lock(m_);
        auto it = open_.find(handle);
        if (it == open_.end()) return FtStatus::InvalidHandle;
        h = it->second.h;
        // The record is erased under the lock and the port closed after it, so a slow close does
        // not hold the lock.
        open_.erase(it);
    }
    api_->Close(h);
    return FtStatus::Ok;
}

FtStatus ComDriver::ResetDevice(FtHandle handle) {
    Port* p = Find(handle);
    if (!p) return FtStatus::InvalidHandle;
    if (!api_->Purge(p->h, kPurgeRx | kPurgeTx)) return FtStatus::IoError;
    return api_->SetLine(p->h, p->baud, p->bits, p->stopBits, p->parity) ? FtStatus::Ok
                                                                         : FtStatus::IoError;
}

FtStatus ComDriver::SetBaudRate(FtHandle handle, uint32_t baud) {
    Port* p = Find(handle);
    if (!p) return FtStatus::InvalidHandle;
    if (baud == 0) return FtStatus::InvalidBaudRate;
    // The remembered baud changes only after the port accepts it, so ResetDevice reapplies the
    // last line that worked.
    if (!api_->SetLine(p->h, baud, p->bits, p->stopBits, p->parity))
        return FtStatus::InvalidBaudRate;
    p->baud = baud;
    return FtStatus::Ok;
}

FtStatus ComDriver::SetDataCharacteristics(FtHandle handle, uint8_t bits, uint8_t stopBits,
                                           uint8_t parity) {
    Port* p = Find(handle);
    if (!p) return FtStatus::InvalidHandle;
    // Only 7 or 8 data bits, stop-bit codes 0 or 2 and parity codes 0 to 4 pass; stopBits 1 is
    // refused.
    if ((bits != 7 && bits != 8) || (stopBits != 0 && stopBits != 2) || parity > 4)
        return FtStatus::InvalidParameter;
    if (!api_->SetLine(p->h, p->baud, bits, stopBits, parity)) return FtStatus::IoError;
    p->bits = bits;
    p->stopBits = stopBits;
    p->parity = parity;
    return FtStatus::Ok;
}

FtStatus ComDriver::SetTimeouts(FtHandle handle, uint32_t readMs, uint32_t writeMs) {
    Port* p = Find(handle);
    if (!p) return FtStatus::InvalidHandle;
    return api_->SetTimeouts(p->h, readMs, writeMs) ? FtStatus::Ok : FtStatus::IoError;
}

FtStatus ComDriver::SetLatencyTimer(FtHandle handle, uint8_t) {
    // Any open handle gets OtherError; the timer value is ignored.
    return Find(handle) ? FtStatus::OtherError : FtStatus::InvalidHandle;
}

FtStatus ComDriver::GetDriverVersion(FtHandle handle, uint32_t& version) {
    version = 0;
    Port* p = Find(handle);
    if (!p) return FtStatus::InvalidHandle;
    version = PackDriverVersion(p->entry.driverVersion);
    return FtStatus::Ok;
}

FtStatus ComDriver::Write(FtHandle handle, const uint8_t* data, uint32_t len, uint32_t& written) {
    written = 0;
    Port* p = Find(handle);
    if (!p) return FtStatus::InvalidHandle;
    if (!api_->Write(p->h, data, len, written)) return FtStatus::IoError;
    // A short write gives OtherError while written still holds the count sent.
    return written == len ? FtStatus::Ok : FtStatus::OtherError;
}

FtStatus ComDriver::Read(FtHandle handle, uint8_t* data, uint32_t len, uint32_t& got) {
    got = 0;
    Port* p = Find(handle);
    if (!p) return FtStatus::InvalidHandle;
    return api_->Read(p->h, data, len, got) ? FtStatus::Ok : FtStatus::IoError;
}

FtStatus ComDriver::GetStatus(FtHandle handle, uint32_t& rxQueue, uint32_t& txQueue,
                              uint32_t& events) {
    rxQueue = txQueue = events = 0;
    Port* p = Find(handle);
    if (!p) return FtStatus::InvalidHandle;
    return api_->Queues(p->h, rxQueue, txQueue) ? FtStatus::Ok : FtStatus::IoError;
}

FtStatus ComDriver::Purge(FtHandle handle, uint32_t mask) {
    Port* p = Find(handle);
    if (!p) return FtStatus::InvalidHandle;
    return api_->Purge(p->h, mask) ? FtStatus::Ok : FtStatus::IoError;
}

FtStatus ComDriver::WaitForQueue(FtHandle handle, uint32_t n, uint32_t timeoutMs,
                                 uint32_t& rxQueue) {
    rxQueue = 0;
    Port* p = Find(handle);
    if (!p) return FtStatus::InvalidHandle;
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        uint32_t tx = 0;
        if (!api_->Queues(p->h, rxQueue, tx)) return FtStatus::IoError;
        if (rxQueue >= n) return FtStatus::Ok;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        // Reaching the deadline is still Ok, and the caller learns from rxQueue whether n bytes
        // came: with n 10, 200 ms and 4 bytes queued it returns Ok with rxQueue 4.
        if (left <= 0) return FtStatus::Ok;
        // Waits at most for the time left, then looks at the queue again, so bytes that arrive
        // early end the loop before the deadline.
        api_->WaitArrival(p->h, static_cast<uint32_t>(left));
    }
}

}  // namespace zjig
