// The USB link to the JIG: the one open FTDI device and its transfer buffer,
// opening with identification by firmware version, and the blocking waits.
//
// Who uses the link: the window thread, until it starts a worker; from then
// on the worker, which owns the transfer: it reads the answers into the
// buffer, ends the operation and closes the link. The window thread still
// sends a transfer's first frame after the worker has started (the worker
// waits for its answer); that frame is built apart from the buffer and goes
// out as one driver call of its own, so a worker that fails at once (its
// failure mark, the link closed) cannot mix with it: a frame sent after the
// close goes nowhere.
//
// The opening here only finds, opens and identifies the JIG and returns what
// happened as data; its log lines and the firmware version check belong to the
// program (app/jig_open.h).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "link/ft_driver.h"
#include "link/waits.h"

namespace zjig {

inline constexpr const char* kExpectedFirmwareVersion = "M328_EPM240_v20";
inline constexpr size_t kTransferBufferSize = 1100;

struct JigLink {
    FtDriver* driver = nullptr;
    WaitLimits* limits = nullptr;
    FtHandle handle = kNoHandle;
    bool isOpen = false;

    // The answers are read into its start; the owner of the transfer (a
    // family's worker) also builds its long frames there (WriteBuffer). The
    // command frames (link/protocol.h) are built apart from it.
    std::array<uint8_t, kTransferBufferSize> buffer{};
    uint32_t lastRead = 0;
    uint32_t rxQueue = 0;
    uint32_t driverVersion = 0;

    // What the current operation is doing, named in the report when a wait
    // fails ("block 17 of 512"). Set by the families; cleared on open.
    std::string context;

    // Bytes that were queued when the last frame was written: they came
    // before the frame, so they cannot be its answer (the JIG is out of
    // step: an answer too long, or bytes it was not asked for). The wait for
    // the frame's answer refuses them (JigStrayBytes) rather than taking
    // them as the answer.
    // Atomic: a family may write a frame on one thread while another waits.
    std::atomic<uint32_t> strayAtWrite{0};

    // Low-level helpers used by the frames and the families.
    // Writes the first n bytes of the buffer in one write call (noting the
    // bytes queued before it, strayAtWrite).
    void WriteBuffer(uint32_t n);
    // Writes bytes from elsewhere in one write call; nothing once the link
    // is closed.
    void WriteBytes(const uint8_t* data, uint32_t n);
    // Discards what is queued (a JIG out of step, before the failure tail).
    void DiscardReceived();
    // Queue wait: blocks until at least n bytes are queued, then returns the
    // queue length (which may exceed n). Throws JigStrayBytes when bytes were
    // queued before the last frame went out (once per frame), JigNoAnswer
    // when limitMs (0: the idle limit) has passed since the last byte arrived
    // during the call (or since the call, before any), or at once when the
    // device is gone. In a failure tail (WaitLimits::BeginFailureTail) it
    // ends with the tail at the latest.
    uint32_t WaitQueue(uint32_t n, const std::string& what, uint32_t limitMs = 0);
    // Exact-size block read: waits for n bytes and reads exactly n into the
    // buffer's start (n at most the buffer's size); returns n. More than n
    // bytes queued is an answer out of protocol: JigBlockOverrun, nothing is
    // read. Time limits as WaitQueue.
    uint32_t ReadBlock(uint32_t n, const std::string& what, uint32_t limitMs = 0);
    // Queue wait for n bytes, then reads exactly n bytes into the buffer's start.
    void ReadExactly(uint32_t n, const std::string& what, uint32_t limitMs = 0);
    // Acknowledgement wait: one byte into buffer[0]; returns it.
    uint8_t ReadAck(const std::string& what, uint32_t limitMs = 0);
    // Reads whatever is queued (at most max bytes) into dest; returns the count.
    uint32_t ReadQueued(uint8_t* dest, uint32_t max);
    // Receive-queue length; throws JigNoAnswer(deviceGone) when the status query fails.
    uint32_t QueueLength(const std::string& what);
    // Closes the device when one is open.
    void Close();

private:
    // One driver call at a time, whichever thread makes it: each write (with
    // its look at the queue), read, status query, purge and the close holds
    // it for its driver call, so that a frame is written whole and never to
    // a handle being closed. A wait for the queue does not hold it: the
    // drivers take a write during it (the COM ports' reads and writes share
    // one event and must not overlap, which this lock also keeps apart).
    std::mutex calls;

    FtStatus Status(uint32_t& rx);
    FtStatus ReadInto(uint8_t* dest, uint32_t n, uint32_t& got);
};

// The black line after a device that may not be opened for lack of permission.
inline constexpr const char* kJigAccessHint =
    " No permission for the JIG: install the udev rule data/70-zoltrav-jig.rules or join the "
    "dialout group (README, \"Using a real JIG on Linux\").\n";

// Maps a received byte to a version character: '0'-'9', 'A'-'Z', 'a'-'z', '.'
// and '_' stand for themselves, every other byte becomes a space.
char SanitizeVersionChar(uint8_t byte);

// One device tried by OpenJig, in the order tried.
struct JigOpenAttempt {
    int index = 0;
    // The driver refused to open it; nothing else was tried on it. What the
    // driver knows of why (the path and the system's reason) comes with it.
    bool openFailed = false;
    FtProblem problem;
    // One of the port settings (reset, baud rate, 8N1, time-outs) was refused;
    // the identification went on.
    bool settingsFailed = false;
    // It answered the identification request 'B' (at least one byte).
    bool answered = false;
    // The answer as version text (SanitizeVersionChar of each byte).
    std::string version;
    // The driver's version, read from a device that answered.
    uint32_t driverVersion = 0;
    // Its version names the JIG's CPLD ("EPM240"): the link stays open on it.
    bool isJig = false;
};

struct JigOpenResult {
    enum class Outcome {
        Opened,            // a JIG was found; the link is open on it
        DeviceListFailed,  // the driver could not list the devices
        NoDevice,          // no FTDI device is attached
        NoJig,             // devices are attached, none identified as a JIG
    };
    Outcome outcome = Outcome::NoDevice;
    uint32_t deviceCount = 0;
    // Why no device was found, as far as the driver knows (an explicit port
    // that cannot be used).
    FtProblem listProblem;
    std::vector<JigOpenAttempt> attempts;
    // The JIG version as the program shows it afterwards: "NONE" when no
    // device could be opened, else the answer of the last device opened
    // (empty when it stayed silent).
    std::string versionText = "NONE";

    bool Opened() const { return outcome == Outcome::Opened; }
};

// Closes the link, then tries the devices from the last index to the first
// and keeps the first that identifies as a JIG open (latency timer 2 ms).
JigOpenResult OpenJig(JigLink& link, FtDriver& driver, WaitLimits& limits);

}  // namespace zjig
