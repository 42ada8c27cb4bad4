// The kept record of every operation: every text the log shows is also
// appended to a plain-text file per day (FOLDER/YYYY-MM-DD.log), with a header
// per operation (timestamp, mode, board line, cable, chip).
//
// Appending costs the caller a short lock and a copy into a buffer; a writer
// thread of its own takes what has gathered and writes it in one go, so a
// transfer never waits for the disk. A record that cannot be written (folder
// not creatable, file not writable, disk full) is given up for the rest of
// the run and says so once through TakeWarning; the operation goes on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace zjig {

// Day files older than this many days are removed when the record starts.
inline constexpr int kRecordKeepDays = 90;

// "YYYY-MM-DD.log" of the local date of `when`.
std::string RecordFileName(std::time_t when);

// Removes the day files (YYYY-MM-DD.log) in folder whose date lies more than
// keepDays days before today's date; other files stay. Returns how many were
// removed.
int RemoveOldRecords(const std::filesystem::path& folder, std::time_t today,
                     int keepDays = kRecordKeepDays);

class Record {
public:
    Record() = default;
    ~Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    // Starts recording into folder (created when missing): removes the old
    // day files and opens today's file. When that fails the record is off and
    // TakeWarning has the reason.
    void Start(const std::filesystem::path& folder);
    bool Active() const;
    const std::filesystem::path& Folder() const { return folder_; }

    // Appends text as it is (entries carry their own line ends). Any thread.
    void Append(std::string_view text);
    // Waits until everything appended so far is written (or given up).
    void Flush();
    // Stops the writer after writing what is left (the destructor does it).
    void Stop();

    // The warning line of a record that could not be written, once.
    std::optional<std::string> TakeWarning();
    // Cheap test whether TakeWarning has something.
    bool HasWarning() const { return warningPending_; }

private:
    void Run();
    bool WriteOut(const std::string& text);
    void Fail(const std::string& why);

    std::filesystem::path folder_;
    mutable std::mutex m_;
    std::condition_variable wake_, written_;
    std::string pending_;
    unsigned long long appended_ = 0;  // appends so far
    unsigned long long done_ = 0;      // appends written (or dropped)
    bool active_ = false;
    bool stop_ = false;
    std::thread writer_;

    // Writer thread only.
    int fd_ = -1;
    std::string openDay_;

    std::mutex warningMutex_;
    std::optional<std::string> warning_;
    std::atomic<bool> warningPending_{false};
};

}  // namespace zjig
