// The images the last operations left on the disk, for the window's hex
// view: the file the last read saved, the backup the last write kept, the
// file the last write loaded. Set by the engine on the worker or the window
// thread; read by the window thread.
#pragma once

#include <string>

namespace zjig {

struct Program;

struct RecentImages {
    // The file the last read saved (flushed, closed and read back whole; not
    // a backup).
    std::string read;
    // The backup the last write kept before writing; empty when the last
    // write kept none (backups off, the backup read failed).
    std::string backup;
    // The file the last write loaded and accepted as its image.
    std::string written;
    // The most recent of the three.
    std::string last;
};

RecentImages RecentImagesOf(Program& p);

// A read's saved file (the backup read's file is the backup's).
void NoteSavedImage(Program& p, const std::string& path);
// The backup a write kept.
void NoteBackupImage(Program& p, const std::string& path);
// The file a write accepted as its image. The backup of an earlier write is
// forgotten: a backup belongs to the write whose file was loaded before it.
void NoteWrittenImage(Program& p, const std::string& path);

}  // namespace zjig
