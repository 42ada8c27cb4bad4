#include "app/program.h"

#include "app/main_form.h"

namespace zjig {

Program::Program(UiPort& ui_, FtDriver& driver_, std::filesystem::path dataDir_)
    : ui(ui_),
      driver(driver_),
      dataDir(std::move(dataDir_)),
      programVersion(BuildProgramVersion()),
      form(ui_),
      gauge(ui_) {
    link.driver = &driver;
    link.limits = &limits;
    limits.clock = &driver;
}

std::shared_ptr<void> Program::Attachment(const StateKey& key,
                                          const std::function<std::shared_ptr<void>()>& make) {
    std::lock_guard lock(stateMutex_);
    auto& slot = states_[&key];
    if (!slot) slot = make();
    return slot;
}

Program::~Program() {
    // A worker still running (tests that end early) must not outlive the state it uses.
    jobs.WaitIdle(std::chrono::seconds(60));
}

}  // namespace zjig
