// A JIG that answers every frame at once, by a rule the harness gives (the
// version text to 'B', acknowledgements, a bootloader), on a virtual clock:
// the file targets use it to take what they parsed through the operation
// that uses it, without waiting for anything.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "link/ft_driver.h"

namespace zjig::fuzz {

class FriendlyJig : public FtDriver {
public:
    using Rule = std::function<std::vector<uint8_t>(const std::vector<uint8_t>& frame)>;
    explicit FriendlyJig(Rule rule);

    // Every frame written, in order.
    std::vector<std::vector<uint8_t>> Frames() const;

    // Answers "M328_EPM240_v20" to 'B', 4 bytes to 'J' 'D' and 'S' 'r', '*' to
    // 'T' 'S', '+' to three-byte frames not starting with 'T', 'A' to the rest.
    static std::vector<uint8_t> Acknowledge(const std::vector<uint8_t>& frame);

    FtStatus CreateDeviceInfoList(uint32_t& count) override;
    FtStatus Open(int index, FtHandle& handle) override;
    FtStatus Close(FtHandle handle) override;
    FtStatus ResetDevice(FtHandle) override { return FtStatus::Ok; }
    FtStatus SetBaudRate(FtHandle, uint32_t) override { return FtStatus::Ok; }
    FtStatus SetDataCharacteristics(FtHandle, uint8_t, uint8_t, uint8_t) override {
        return FtStatus::Ok;
    }
    FtStatus SetTimeouts(FtHandle, uint32_t, uint32_t) override { return FtStatus::Ok; }
    FtStatus SetLatencyTimer(FtHandle, uint8_t) override { return FtStatus::Ok; }
    FtStatus GetDriverVersion(FtHandle, uint32_t& version) override {
        version = 0x00021800;
        return FtStatus::Ok;
    }
    FtStatus Write(FtHandle handle, const uint8_t* data, uint32_t len, uint32_t& written) override;
    FtStatus Read(FtHandle handle, uint8_t* data, uint32_t len, uint32_t& got) override;
    FtStatus GetStatus(FtHandle handle, uint32_t& rxQueue, uint32_t& txQueue,
                       uint32_t& events) override;
    FtStatus Purge(FtHandle handle, uint32_t mask) override;
    FtStatus WaitForQueue(FtHandle handle, uint32_t n, uint32_t timeoutMs,
                          uint32_t& rxQueue) override;

    TimePoint Now() const override;
    void Pause(std::chrono::milliseconds d) override;
    void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   TimePoint t) override;

private:
    mutable std::mutex m_;
    Rule rule_;
    std::vector<std::vector<uint8_t>> frames_;
    std::vector<uint8_t> rx_;
    uint64_t nowMs_ = 0;
    int open_ = 0;
};

}  // namespace zjig::fuzz
