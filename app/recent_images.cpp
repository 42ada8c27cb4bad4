/*
 * Keeps the paths of recent images for each Program as state under a key private to this file,
 * created on first use. A mutex inside that state makes each note and each read whole, and
 * RecentImagesOf returns a copy, so the caller uses it without the lock. Each note also sets last
 * to the same path.
 */
#include "app/recent_images.h"

#include <mutex>

#include "app/program.h"

namespace zjig {

namespace {

struct RecentImagesState {
    std::mutex m;
    RecentImages images;
};

const Program::StateKey kRecentImagesKey{"recent images"};
RecentImagesState& StateOf(Program& p) {
    return OwnedState<RecentImagesState>(p, kRecentImagesKey);
}

}  // namespace

RecentImages RecentImagesOf(Program& p) {
    auto& s = StateOf(p);
    std::lock_guard lock(s.m);
    return s.images;
}

void NoteSavedImage(Program& p, const std::string& path) {
    auto& s = StateOf(p);
    std::lock_guard lock(s.m);
    s.images.read = s.images.last = path;
}

void NoteBackupImage(Program& p, const std::string& path) {
    auto& s = StateOf(p);
    std::lock_guard lock(s.m);
    s.images.backup = s.images.last = path;
}

void NoteWrittenImage(Program& p, const std::string& path) {
    auto& s = StateOf(p);
    std::lock_guard lock(s.m);
    s.images.written = s.images.last = path;
    s.images.backup.clear();
}

}  // namespace zjig
