/*
 * Joins a pseudo-terminal to the host side of a simulated serial device with two threads. ToDevice
 * reads what the program writes to the slave and passes it to the device, unless a hold is active.
 * ToHost waits for device bytes and writes them to the master. An eventfd signalled by either
 * thread, or by the destructor, ends both loops. ToDevice joins ToHost and hangs up the
 * pseudo-terminal when the device turned out gone.
 */
#include "sim/pty_bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <system_error>

namespace zjig::sim {

namespace {

// The exception carries errno as it stood when Fail was called, which is why callers restore it
// after close.
[[noreturn]] void Fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The eventfd counter is never read back, so after one signal every later poll on it returns at
// once.
void Signal(int fd) {
    uint64_t one = 1;
    while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {}
}

}  // namespace

PtyPair::PtyPair() {
    // A non-blocking master makes read and write return EAGAIN rather than block, which both pump
    // loops expect.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master_ < 0) Fail("posix_openpt");
    char name[128];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
        // errno is saved because close may overwrite the error being reported.
        int e = errno;
        close(master_);
        errno = e;
        Fail("pseudo-terminal slave");
    }
    slavePath_ = name;
    slaveKeeper_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slaveKeeper_ < 0) {
        int e = errno;
        close(master_);
        errno = e;
        Fail("open pseudo-terminal slave");
    }
    // The slave starts as a cooked terminal; its settings are the program's
    // business (termios calls on the master would change the slave's). The
    // master's own side passes bytes untouched.
}

PtyPair::~PtyPair() { HangUp(); }

void PtyPair::HangUp() {
    if (master_ >= 0) close(master_);
    if (slaveKeeper_ >= 0) close(slaveKeeper_);
    // Setting both to -1 makes a second call close nothing.
    master_ = slaveKeeper_ = -1;
}

PtyBridge::PtyBridge(std::shared_ptr<SimSerial> device) : device_(std::move(device)) {
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) Fail("eventfd");
    // ToDevice joins ToHost at its end, so ToHost starts first.
    toHost_ = std::thread([this] { ToHost(); });
    toDevice_ = std::thread([this] { ToDevice(); });
}

// Setting stopping_ ends ToHost at its next check, at most one 50 ms wait later. The eventfd wakes
// ToDevice, which joins ToHost, so only toDevice_ is joined here.
PtyBridge::~PtyBridge() {
    stopping_ = true;
    Signal(stopFd_);
    if (toDevice_.joinable()) toDevice_.join();
    close(stopFd_);
}

void PtyBridge::HoldFrom(std::string request) {
    std::lock_guard lock(holdMutex_);
    holdRequest_ = std::move(request);
    // A new request clears any earlier hold.
    held_ = false;
}

bool PtyBridge::WaitHeld(uint32_t limitMs) {
    std::unique_lock lock(holdMutex_);
    return holdChanged_.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return held_; });
}

bool PtyBridge::Holds(const uint8_t* data, size_t n) {
    std::lock_guard lock(holdMutex_);
    // Only a single read whose bytes equal the request exactly triggers the hold, so a request
    // split across two reads, or merged with other bytes, does not match. Once held, every later
    // write is held too.
    if (!held_ && !holdRequest_.empty() && n == holdRequest_.size() &&
        std::equal(data, data + n, holdRequest_.begin(),
                   [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); })) {
        held_ = true;
        holdChanged_.notify_all();
    }
    return held_;
}

void PtyBridge::ToDevice() {
    const int master = pty_.Master();
    uint8_t buf[4096];
    for (;;) {
        pollfd fds[2] = {{master, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        int r = poll(fds, 2, -1);
        if (r < 0 && errno == EINTR) continue;
        // A signal on the eventfd, from ToHost or the destructor, ends the pump.
        if (r < 0 || fds[1].revents) break;
        if (fds[0].revents & POLLIN) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                if (Holds(buf, static_cast<size_t>(n))) continue;
                // A gone device drops the bytes; ToHost notices it is gone.
                device_->HostWrite(buf, static_cast<uint32_t>(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            break;  // the slave side is gone
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) break;
    }
    // Signalling first makes sure ToHost leaves its loop before the join.
    Signal(stopFd_);
    if (toHost_.joinable()) toHost_.join();
    if (deviceGone_) {
        // Unplugged: the program's open slave file sees the hang-up.
        pty_.HangUp();
        hungUp_ = true;
    }
}

void PtyBridge::ToHost() {
    const int master = pty_.Master();
    uint8_t buf[4096];
    while (!stopping_) {
        // This waits up to 50 ms for one byte, so stopping_ is checked at least that often. An
        // empty result means the device is gone.
        auto avail = device_->HostWait(1, 50);
        if (!avail) {
            deviceGone_ = true;
            break;
        }
        if (*avail == 0) continue;
        auto got = device_->HostRead(buf, std::min<uint32_t>(*avail, sizeof buf), 0);
        if (!got) {
            deviceGone_ = true;
            break;
        }
        uint32_t done = 0;
        while (done < *got) {
            ssize_t n = write(master, buf + done, *got - done);
            if (n > 0) {
                done += static_cast<uint32_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // Any write error other than EAGAIN or EINTR ends both pumps through the eventfd.
            if (n < 0 && errno != EAGAIN) {
                Signal(stopFd_);
                return;
            }
            // The slave's input queue is full: wait for room or the end.
            pollfd fds[2] = {{master, POLLOUT, 0}, {stopFd_, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents) return;
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                Signal(stopFd_);
                return;
            }
        }
    }
    Signal(stopFd_);
}

}  // namespace zjig::sim
