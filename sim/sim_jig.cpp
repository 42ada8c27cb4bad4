/*
 * Models the JIG firmware on a simulated serial device. The constructor creates the device and
 * installs the base handlers for 'B', 'S', 'J', 'I' and 'O'. PowerOn then starts the device thread
 * in Run, which takes one command byte at a time, logs it and dispatches it through the handler
 * table. CPLD registers and JTAG state are guarded by state_ and handed to tests as copies, while
 * module attachments sit behind their own mutex. Two helpers build devices that are not JIGs: one
 * swallows every byte, and one answers only 'B'.
 */
#include "sim/sim_jig.h"

namespace zjig::sim {

SimJig::SimJig(std::string v)
    : version(std::move(v)), serial_(std::make_shared<SimSerial>("simulated JIG")) {
    // The default answer to 'S' 'r' reports every contact high until a board model replaces it.
    contactLevels = [](const SimJig&) { return std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}; };
    InstallBase();
}

// Stopping joins the firmware thread before the members go away, because the thread's lambda
// captures this and runs handlers on it.
SimJig::~SimJig() { serial_->Stop(); }

void SimJig::PowerOn() {
    // A second call does nothing, so at most one firmware thread is ever started on serial_.
    if (powered_) return;
    powered_ = true;
    serial_->Start([this](SimSerial&) { Run(); });
}

void SimJig::OnCommand(uint8_t first, Handler handler) { handlers_[first] = std::move(handler); }

uint8_t SimJig::CpldRegister(uint8_t reg) const {
    std::lock_guard lock(state_);
    return cpld_[reg];
}

void SimJig::SetCpldRegister(uint8_t reg, uint8_t value) {
    std::lock_guard lock(state_);
    cpld_[reg] = value;
}

std::array<uint8_t, 256> SimJig::CpldRegisters() const {
    std::lock_guard lock(state_);
    return cpld_;
}

std::shared_ptr<void> SimJig::Attachment(const AttachmentKey& key,
                                         const std::function<std::shared_ptr<void>()>& make) const {
    std::lock_guard lock(attachmentsMutex_);
    // Slots are keyed by the key object's address, so two keys with the same name stay distinct;
    // make runs only while the slot is empty, and later callers get the same pointer.
    auto& slot = attachments_[&key];
    if (!slot) slot = make();
    return slot;
}

SimJig::JtagPort SimJig::Jtag() const {
    std::lock_guard lock(state_);
    return jtag_;
}

void SimJig::NoteJtagFrame(uint8_t sub) {
    std::lock_guard lock(state_);
    // A session is counted only when 'X' finds the pins not yet driven: X, X, S, X gives sessions
    // 2.
    if (sub == 'X') {
        if (!jtag_.driven) ++jtag_.sessions;
        jtag_.driven = true;
        jtag_.tapReset = false;
    } else if (sub == '1') {
        // A TAP reset counts only while the pins are driven; without an earlier 'X' it stays
        // false.
        jtag_.tapReset = jtag_.driven;
    } else if (sub == 'S') {
        jtag_.driven = jtag_.tapReset = false;
    }
}

std::vector<uint8_t> SimJig::CommandLog() const {
    std::lock_guard lock(logMutex_);
    return commandLog_;
}

void SimJig::Run() {
    // Ends only when Get throws SimStopped, which the thread started by SimSerial::Start catches.
    for (;;) RunCommand(Get());
}

void SimJig::RunCommand(uint8_t c) {
    {
        std::lock_guard lock(logMutex_);
        // Every byte is logged before dispatch, including unknown ones and bytes handed back
        // through RunCommand.
        commandLog_.push_back(c);
    }
    auto it = handlers_.find(c);
    if (it != handlers_.end()) it->second(*this);
    // Unknown command bytes are ignored, as the firmware does.
}

void SimJig::InstallBase() {
    OnCommand('B', [](SimJig& j) {
        std::string v;
        {
            std::lock_guard lock(j.state_);
            v = j.version;
        }
        j.Send(reinterpret_cast<const uint8_t*>(v.data()), v.size());
    });
    OnCommand('S', [](SimJig& j) {
        uint8_t sub = j.Get();
        if (sub == 'R') {
            {
                std::lock_guard lock(j.state_);
                // Listeners run after state_ is released, since they may read registers through
                // CpldRegister, which locks state_ again.
                j.cpld_.fill(0);
            }
            for (auto& f : j.onCpldChange) f(j);
            j.Ack();
        } else if (sub == 'W') {
            uint8_t reg = j.Get();
            uint8_t value = j.Get();
            j.SetCpldRegister(reg, value);
            for (auto& f : j.onCpldChange) f(j);
            j.Ack();
        } else if (sub == 'r') {
            auto levels = j.contactLevels(j);
            j.Send(levels.data(), levels.size());
        }
    });
    OnCommand('J', [](SimJig& j) {
        uint8_t sub = j.Get();
        // Every 'J' frame updates the port state, but only 'X', 'S' and '1' are acknowledged.
        j.NoteJtagFrame(sub);
        if (sub == 'X' || sub == 'S' || sub == '1') j.Ack();
    });
    // End marks: 'I' beeps (success) and answers when the beep is over; 'O'
    // answers at once.
    OnCommand('I', [](SimJig& j) {
        // With wire timing on, this only moves the firmware's virtual time, so the 'I' is stamped
        // later; in instant mode the thread really sleeps.
        j.Serial()->DeviceDelay(
            std::chrono::duration_cast<std::chrono::microseconds>(j.beepDuration));
        j.Send({'I'});
    });
    OnCommand('O', [](SimJig& j) { j.Send({'O'}); });
}

std::shared_ptr<SimSerial> MakeSilentDevice(const std::string& description) {
    auto dev = std::make_shared<SimSerial>(description);
    dev->Start([](SimSerial& s) {
        // Taking every byte keeps the firmware waiting for the host with an empty queue, so host
        // waits on it run out at their limits.
        for (;;) s.DeviceGet();
    });
    return dev;
}

std::shared_ptr<SimSerial> MakeOtherDevice(const std::string& answer) {
    auto dev = std::make_shared<SimSerial>("other FTDI device");
    dev->Start([answer](SimSerial& s) {
        for (;;) {
            // Any byte other than 'B' is dropped without an answer; answer is captured by value,
            // so the thread keeps its own copy.
            if (s.DeviceGet() == 'B')
                s.DeviceSend(reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
        }
    });
    return dev;
}

}  // namespace zjig::sim
