/*
 * Simulates the technician's reset press and the bootloader session that the JIG's '+' handler
 * enters. OnProbe decides under m_ whether a probe is ignored, comes before the press, comes too
 * late after it, or opens a session; Session then runs the command loop without the lock, reading
 * bytes from the JIG and recording pages, and sets finished_ with a notify for WaitFinished.
 * pressUsed_ allows one session per press until that session returns and the press state is
 * cleared.
 */
#include "sim/maintenance/bootloader.h"

#include "sim/sim_jig.h"

namespace zjig::sim {

std::vector<std::vector<uint8_t>> SimBootloader::Pages() const {
    std::lock_guard lock(m_);
    return pages_;
}

int SimBootloader::Sessions() const {
    std::lock_guard lock(m_);
    return sessions_;
}

bool SimBootloader::Finished() const {
    std::lock_guard lock(m_);
    return finished_;
}

bool SimBootloader::WaitFinished(std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_);
    return finishedCv_.wait_for(lock, limit, [&] { return finished_; });
}

uint64_t SimBootloader::IgnoredProbes() const {
    std::lock_guard lock(m_);
    return ignored_;
}

void SimBootloader::PressResetNow() {
    std::lock_guard lock(m_);
    pressedAt_ = std::chrono::steady_clock::now();
}

void SimBootloader::OnProbe(SimJig& jig) {
    // The probe's arrival (the firmware's clock).
    const auto now = jig.Serial()->DeviceNow();
    {
        std::lock_guard lock(m_);
        if (!firstProbe_) firstProbe_ = now;
        // With no press scheduled or made, or once this press has been used, the probe only counts
        // as ignored.
        if ((!pressResetAfter && !pressedAt_) || pressUsed_) {
            ++ignored_;
            return;
        }
        // A PressResetNow time takes precedence; otherwise, with the first probe at t0 and
        // pressResetAfter 300 ms, resetAt is t0 + 300 ms.
        const auto resetAt = pressedAt_ ? *pressedAt_ : *firstProbe_ + *pressResetAfter;
        if (now < resetAt) {
            ++ignored_;  // the firmware runs and ignores the probe
            return;
        }
        // The button was pressed at resetAt; one press per update.
        pressUsed_ = true;
        // With the 60 s default, a probe 61 s after resetAt misses; the press is already marked
        // used, so the check above ignores later probes too.
        if (now > resetAt + listenWindow) {
            // The bootloader heard no probe in time and started the old firmware.
            ++ignored_;
            return;
        }
        // Pages and finished_ are reset per session, so Pages reports only the last session.
        ++sessions_;
        pages_.clear();
        finished_ = false;
    }
    // Runs without m_ held because it blocks on jig.Get, leaving the accessors free for other
    // threads.
    Session(jig);
    std::lock_guard lock(m_);
    // The next update gets its own press.
    firstProbe_.reset();
    pressedAt_.reset();
    pressUsed_ = false;
}

void SimBootloader::Session(SimJig& jig) {
    auto sendText = [&](const std::string& text) {
        jig.Send(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    sendText(identification);
    int page = 0;
    for (;;) {
        const uint8_t c = jig.Get();
        if (c == 'W') {
            if (silentAtPage && *silentAtPage == page) {
                for (;;) jig.Get();  // hung: takes bytes, answers nothing
            }
            // The page number does not advance, so a retried 'W' meets the same fault again.
            if (wrongRequestAnswerAt && *wrongRequestAnswerAt == page) {
                jig.Send({'E'});
                continue;
            }
            jig.Send({'G'});
            std::vector<uint8_t> data(128);
            for (auto& b : data) b = jig.Get();
            {
                std::lock_guard lock(m_);
                pages_.push_back(std::move(data));
            }
            // The page stays recorded even when it is answered with '-'.
            jig.Send({static_cast<uint8_t>(wrongPageAnswerAt && *wrongPageAnswerAt == page ? '-'
                                                                                           : '+')});
            ++page;
        } else if (c == 'X') {
            {
                std::lock_guard state(jig.StateMutex());
                jig.version = imageVersion;
            }
            {
                std::lock_guard lock(m_);
                finished_ = true;
            }
            finishedCv_.notify_all();
            return;
        }
        // Any other byte (late probes included) means nothing to the bootloader.
    }
}

namespace {
const SimJig::AttachmentKey kBootloaderKey{"bootloader"};
}  // namespace

SimBootloader& Bootloader(SimJig& jig) { return ModuleState<SimBootloader>(jig, kBootloaderKey); }

void InstallBootloader(SimJig& jig) {
    Bootloader(jig);
    jig.OnCommand('+', [](SimJig& j) { Bootloader(j).OnProbe(j); });
}

}  // namespace zjig::sim
