// Chip image files: the save and open steps of READ and WRITE, the shared
// image buffer and loading with 0xFF fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zjig {

struct Program;

inline constexpr size_t kChipImageSize = 196608;  // 0x30000, the largest image

// Stand-ins for the system's calls on the image file, for tests of disk
// faults that a real file does not give on demand (a read error part-way
// through a file, a flush or close that fails). Empty: the system's calls.
struct ImageFileFaults {
    // Instead of read() on the file loaded for a write: like read().
    std::function<long(int fd, uint8_t* dest, size_t n)> read;
    // Instead of FlushAndClose (app/open_file.h) on a read's saved file.
    std::function<bool(int fd, std::string& why)> flushAndClose;
};

struct ImageFiles {
    std::string ImageFileName;
    int ImageFile = -1;  // file descriptor, locked against other programs while open
    // The save step of the current operation created ImageFileName (it did
    // not exist before).
    bool createdByThisOperation = false;
    std::vector<uint8_t> ChipImage = std::vector<uint8_t>(kChipImageSize, 0xFF);
    size_t lastLoadedCount = 0;
    uint64_t lastLoadedFileSize = 0;  // bytes in the file the last load read
    ImageFileFaults faults;
    // Non-empty: the save step takes this file without asking (the backup
    // before a write).
    std::string backupName;
};

// Dialog texts.
inline constexpr const char* kSaveDialogTitle = "Save file";
inline constexpr const char* kOpenDialogTitle = "Read file";

// The black line after a file's error message: " (PATH: the system's reason)".
void AppendFileReason(Program& p, const std::string& path, const std::string& why);

// Save step of READ (window thread, link open). True: ImageFileName set and
// ImageFile created (replacing any file) and open for writing. False:
// reported in red and the link closed.
bool ChooseSaveFile(Program& p, const std::string& initialName, const std::string& defaultExt,
                    const std::string& filter);
// Open step of WRITE: the same for reading.
bool ChooseOpenFile(Program& p, const std::string& initialName, const std::string& defaultExt,
                    const std::string& filter);
// The one rule for an image that is written (to a chip, or the JIG's
// firmware), applied right after the file is chosen, before anything of the
// write is sent:
//   - a file that cannot be read to its end (a read error) is refused;
//   - an empty file is refused;
//   - a file longer than writeSize is refused unless every byte past
//     writeSize is 0xFF (an erased tail); otherwise its first writeSize bytes
//     are the image;
//   - a shorter file is the start of the image, the rest is 0xFF.
// dest receives writeSize bytes in every case.
struct ImageForWrite {
    bool accepted = false;
    uint64_t fileSize = 0;  // bytes in the file (read before an error)
    size_t loaded = 0;      // bytes of dest taken from the file
    // Accepted and shorter than writeSize: the black line
    // "The file is N bytes; M bytes are filled with FFh.\n". Empty otherwise.
    std::string paddingLine;
    // Refused: why, in one sentence without a line end ("The file is 0 bytes
    // (empty); this chip takes 256 bytes.").
    std::string refusal;
    // Refused: the red line of a write, the refusal and that nothing was
    // erased or written.
    std::string refusalLine;
};
// The rule on an open file descriptor (read from its current position to its
// end; not closed). path names the file and target what takes the image
// ("this chip") in the refusal. No log.
ImageForWrite ReadImageForWrite(int fd, uint8_t* dest, size_t writeSize, const std::string& path,
                                const std::string& target = "this chip");
// The red line refusing a file of fileSize bytes with data past the
// writeSize bytes that target takes.
std::string DataBeyondImageLine(uint64_t fileSize, size_t writeSize,
                                const std::string& target = "this chip");
// The rule on the open ImageFile (not closed), read through p.files.faults.
// An accepted file is noted as the last written image (app/recent_images.h).
ImageForWrite ReadImageForWrite(Program& p, uint8_t* dest, size_t writeSize);
// The rule on the open ImageFile, which it closes. Refused: logs the red line
// and returns false; the caller then ends the way its family fails (outcome
// failed, 'O' where the family sends marks, link closed). Accepted: logs the
// padding line in black when the file is shorter (unless logPadding is false
// because the family logs its own line about the loaded size) and returns true.
bool LoadImageForWrite(Program& p, uint8_t* dest, size_t writeSize, bool logPadding = true);
// Appends bytes to the open ImageFile; false (errno telling why) when the file
// could not take them all, and then the file keeps exactly what was appended
// before this call.
bool WriteImageFile(Program& p, const uint8_t* data, size_t size);
// Closes ImageFile if open (after a failure, or a file only read).
void CloseImageFile(Program& p);
// Flushes the saved ImageFile to the disk and closes it. False: the data may
// not be on the disk; why holds the system's reason. The file is closed in
// every case. Flushed (and not the backup step's read): the file is noted as
// the last saved image (app/recent_images.h).
bool FlushAndCloseImageFile(Program& p, std::string& why);
// Removes the file the save step of this operation created (closed first); a
// file that existed before is left.
void RemoveCreatedImageFile(Program& p);

// A file name as a file dialog completes it: with the dialog's default
// extension (".bin") when it has none; a folder or a device (/dev/sdb, a
// pipe under /dev/fd) named as it is.
std::string WithDefaultExtension(const std::string& path, const std::string& ext);

}  // namespace zjig
