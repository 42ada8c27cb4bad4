// Program-wide state: everything the handlers and jobs share, owned by one
// Program object for the whole run (tests create as many as they like).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/backup.h"
#include "app/events.h"
#include "app/family.h"
#include "app/form_model.h"
#include "app/jobs.h"
#include "app/image_files.h"
#include "app/jig_open.h"
#include "app/log.h"
#include "app/operation.h"
#include "app/record.h"
#include "app/ui_port.h"
#include "link/ft_driver.h"
#include "link/jig_link.h"
#include "link/waits.h"

namespace zjig {

// A text read and written as a whole from both threads.
class SharedText {
public:
    explicit SharedText(std::string v) : value_(std::move(v)) {}
    std::string Get() const {
        std::lock_guard lock(m_);
        return value_;
    }
    void Set(const std::string& v) {
        std::lock_guard lock(m_);
        value_ = v;
    }
    bool Is(const std::string& v) const {
        std::lock_guard lock(m_);
        return value_ == v;
    }
    bool Contains(const std::string& v) const {
        std::lock_guard lock(m_);
        return value_.find(v) != std::string::npos;
    }

private:
    mutable std::mutex m_;
    std::string value_;
};

// The job the worker runs, by its name ("READ_ENE", "ITE_INIT", ...), or
// idle: no operation holds the JIG. Read and written as a whole from both
// threads.
class CurrentJobState {
public:
    void Set(const std::string& name) {
        std::lock_guard lock(m_);
        name_ = name;
    }
    void SetIdle() {
        std::lock_guard lock(m_);
        name_.reset();
    }
    bool Idle() const {
        std::lock_guard lock(m_);
        return !name_;
    }
    // True when the job named runs (never while idle).
    bool Is(const std::string& name) const {
        std::lock_guard lock(m_);
        return name_ && *name_ == name;
    }
    // The job's name; none while idle.
    std::optional<std::string> Get() const {
        std::lock_guard lock(m_);
        return name_;
    }
    // The name as a note shows it: "NONE" while idle.
    std::string Text() const {
        std::lock_guard lock(m_);
        return name_ ? *name_ : std::string("NONE");
    }

private:
    mutable std::mutex m_;
    std::optional<std::string> name_;
};

struct Program {
    Program(UiPort& ui, FtDriver& driver, std::filesystem::path dataDir);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    UiPort& ui;
    FtDriver& driver;
    // The folder of the lists, the script and the firmware file (the
    // program's own folder unless --data-dir says otherwise).
    std::filesystem::path dataDir;
    std::string programVersion;  // "1.0.0.0" as shown in the caption

    FormModel form;
    Gauge gauge;
    WaitLimits limits;
    JigLink link;

    CurrentJobState CurrentJob;
    SharedText JigVersion{""};
    std::atomic<bool> SettingsSent{false};

    ImageFiles files;
    Jobs jobs;
    // The operation running now (window handler or job): what it disabled
    // and how a failed wait ends it.
    Operation op;

    // The record of every operation (off until started) and the backup
    // before every write (off until enabled), set where the program is
    // composed.
    Record record;
    BackupSettings backup;
    // The log's open line (app/log.h).
    OpenLogLine logLine;

    // The modes of the selector and their families, registered where the
    // program is composed.
    FamilyRegistry families;
    // Handlers of controls owned by the subsystems above the engine core.
    EventHandlers handlers;
    // Starts the JIG firmware update when the checked opening meets a JIG
    // with other firmware; set by the firmware update when it registers
    // (where the program is composed). Unset, such a JIG is only refused.
    std::function<void(Program&)> startFirmwareUpdate;
    // How many times the firmware update has run so far (a session tells an
    // operation from the update that ran instead of it); unset: none.
    std::function<int(Program&)> firmwareUpdateRuns;

    // State a subsystem owns (pin maps, routing, block counters, keyboard
    // state, ...). Each owner keeps its key private to its own .cpp (so no
    // other code can reach that state) and exposes what others need through
    // functions declared in its header; see OwnedState below.
    struct StateKey {
        const char* name;
    };
    // The state attached under `key`, made by `make` the first time and kept
    // as long as the program.
    std::shared_ptr<void> Attachment(const StateKey& key,
                                     const std::function<std::shared_ptr<void>()>& make);

    std::filesystem::path DataFile(const std::string& name) const { return dataDir / name; }

private:
    std::mutex stateMutex_;
    std::map<const StateKey*, std::shared_ptr<void>> states_;
};

// An owner's state of type T, under the owner's private key (created on first
// use).
template <class T>
T& OwnedState(Program& p, const Program::StateKey& key) {
    return *static_cast<T*>(p.Attachment(key, [] { return std::make_shared<T>(); }).get());
}

}  // namespace zjig
