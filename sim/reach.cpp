/*
 * Keeps, per JIG, a map from family name to reach test, stored as module state under the "reach"
 * key. RegisterReach replaces a family's entry, and Reachable looks it up and runs it.
 */
#include "sim/reach.h"

#include <map>
#include <mutex>

#include "sim/sim_jig.h"

namespace zjig::sim {

namespace {

struct ReachRegistry {
    std::mutex m;
    std::map<std::string, SimReachTest> tests;
};

const SimJig::AttachmentKey kReachKey{"reach"};

ReachRegistry& Registry(const SimJig& jig) { return ModuleState<ReachRegistry>(jig, kReachKey); }

}  // namespace

void RegisterReach(SimJig& jig, const std::string& family, SimReachTest test) {
    auto& r = Registry(jig);
    std::lock_guard lock(r.m);
    r.tests[family] = std::move(test);
}

bool Reachable(const SimJig& jig, const std::string& family) {
    SimReachTest test;
    {
        auto& r = Registry(jig);
        std::lock_guard lock(r.m);
        auto it = r.tests.find(family);
        // A missing or empty test counts as reachable.
        if (it == r.tests.end() || !it->second) return true;
        // The test is copied and run after the lock is released, so it may itself call
        // RegisterReach or Reachable without deadlocking.
        test = it->second;
    }
    return test(jig);
}

}  // namespace zjig::sim
