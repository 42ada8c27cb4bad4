// Chip image files: the save and open steps of READ and WRITE, the shared
// image buffer and loading with 0xFF fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zjig {

struct Program;

inline constexpr size_t kChipImageSize = 196608;  // 0x30000, the largest image (ITE)

struct ImageFiles {
    std::string ImageFileName;
    int ImageFile = -1;  // file descriptor, locked against other programs while open
    // The save step of the current operation created ImageFileName (it did
    // not exist before).
    bool createdByThisOperation = false;
    std::vector<uint8_t> ChipImage = std::vector<uint8_t>(kChipImageSize, 0xFF);
    size_t lastLoadedCount = 0;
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
// Fills size bytes of buf with 0xFF, reads at most size bytes of ImageFile
// into it from its start, closes ImageFile; returns the count read.
size_t LoadImageFile(Program& p, uint8_t* buf, size_t size);
// The one rule for the size of an image that is written (to a chip, or the
// JIG's firmware), applied right after the file is chosen, before anything
// of the write is sent:
//   - an empty file is refused;
//   - a file longer than writeSize is refused unless every byte past
//     writeSize is 0xFF (an erased tail); otherwise its first writeSize bytes
//     are the image;
//   - a shorter file is the start of the image, the rest is 0xFF.
// dest receives writeSize bytes in every case.
struct ImageForWrite {
    bool accepted = false;
    uint64_t fileSize = 0;  // bytes in the file
    size_t loaded = 0;      // bytes of dest taken from the file
    // Accepted and shorter than writeSize: the black line
    // "The file is N bytes; M bytes are filled with FFh.\n". Empty otherwise.
    std::string paddingLine;
    // Refused: the red line naming the file size and the size written.
    std::string refusalLine;
};
// The rule on an open file descriptor (read from its current position to its
// end; not closed). No log.
ImageForWrite ReadImageForWrite(int fd, uint8_t* dest, size_t writeSize);
// The rule on the open ImageFile, which it closes. Refused: logs the red line
// and returns false; the caller then ends the way its family fails (outcome
// failed, 'O' where the family sends marks, link closed). Accepted: logs the
// padding line in black when the file is shorter (unless logPadding is false
// because the family logs its own line about the loaded size) and returns true.
bool LoadImageForWrite(Program& p, uint8_t* dest, size_t writeSize, bool logPadding = true);
// Appends bytes to the open ImageFile; false when the file could not take them all.
bool WriteImageFile(Program& p, const uint8_t* data, size_t size);
// Closes ImageFile if open.
void CloseImageFile(Program& p);
// Removes the file the save step of this operation created (closed first); a
// file that existed before is left.
void RemoveCreatedImageFile(Program& p);

}  // namespace zjig
