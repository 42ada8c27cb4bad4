// Program-wide state: everything the handlers and jobs share, owned by one
// Program object for the whole run (tests create as many as they like).
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "app/events.h"
#include "app/family.h"
#include "app/form_model.h"
#include "app/jobs.h"
#include "app/image_files.h"
#include "app/jig_open.h"
#include "app/log.h"
#include "app/operation.h"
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

    SharedText CurrentJob{"NONE"};
    SharedText JigVersion{""};
    std::atomic<bool> SettingsSent{false};
    SharedText TimeoutFlag{"OK"};

    ImageFiles files;
    Jobs jobs;
    // The operation running now (window handler or job): what it disabled
    // and how a failed wait ends it.
    Operation op;

    // The modes of the selector and their families, registered where the
    // program is composed.
    FamilyRegistry families;
    // Handlers of controls owned by the subsystems above the engine core.
    EventHandlers handlers;
    // Starts the JIG firmware update when the checked opening meets a JIG
    // with other firmware; set by the firmware update when it registers
    // (where the program is composed). Unset, such a JIG is only refused.
    std::function<void(Program&)> startFirmwareUpdate;

    // Per-subsystem state (pin maps, routing, block counters, keyboard
    // state, ...): each subsystem defines its own struct and reaches it here.
    template <class T>
    T& State() {
        std::lock_guard lock(stateMutex_);
        auto& slot = states_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *std::static_pointer_cast<T>(slot);
    }

    std::filesystem::path DataFile(const std::string& name) const { return dataDir / name; }

private:
    std::mutex stateMutex_;
    std::map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace zjig
