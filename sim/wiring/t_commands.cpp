/*
 * Shares the JIG's single 'T' command among modules by its second byte. The first registration
 * installs the one 'T' handler, which reads that byte and calls the handler stored for it.
 */
#include "sim/wiring/t_commands.h"

#include <map>

namespace zjig::sim {

namespace {
struct TTable {
    bool installed = false;
    std::map<uint8_t, SimJig::Handler> handlers;
};
const SimJig::AttachmentKey kTTableKey{"'T' commands"};
}  // namespace

void OnTCommand(SimJig& jig, uint8_t second, SimJig::Handler handler) {
    auto& table = ModuleState<TTable>(jig, kTTableKey);
    // Registering the same byte again replaces its handler. A byte with no handler is read and
    // then ignored.
    table.handlers[second] = std::move(handler);
    if (table.installed) return;
    table.installed = true;
    jig.OnCommand('T', [&table](SimJig& j) {
        const uint8_t sub = j.Get();
        auto it = table.handlers.find(sub);
        if (it != table.handlers.end()) it->second(j);
    });
}

}  // namespace zjig::sim
