/*
 * Keeps a record of the operations as one append-only file per day in a folder. Start creates the
 * folder, removes old day files, opens today's file and starts a writer thread. Append queues text
 * under the mutex, and the writer swaps the whole pending buffer out and writes it outside the
 * lock, reopening the file when the date changes. Flush waits until everything appended before it
 * is written or the record is inactive. A failed open or write ends the record and leaves one
 * warning for TakeWarning.
 */
#include "app/record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "app/open_file.h"
#include "app/utf8_path.h"
namespace zjig {

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(int y, unsigned m, unsigned d) {
    // The year is counted from March, so the leap day falls last. For 1970-01-01: y=1969, era=4,
    // yoe=369, doy=306, doe=135080, and 4*146097+135080-719468 gives 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

std::tm LocalTime(std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    return tm;
}

// The date of a day file's name; nullopt for any other name.
std::optional<long long> DayOfName(const std::string& name) {
    int y = 0;
    unsigned m = 0, d = 0;
    char tail[8] = {};
    // The name must be exactly "YYYY-MM-DD.log" in 14 characters. sscanf also accepts signs or
    // spaces in %d, so the digit check below rejects those.
    if (name.size() != 14 || std::sscanf(name.c_str(), "%4d-%2u-%2u.%3s", &y, &m, &d, tail) != 4)
        return std::nullopt;
    if (std::string(tail) != "log" || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
    return DaysFromCivil(y, m, d);
}

}  // namespace

std::string RecordFileName(std::time_t when) {
    const std::tm tm = LocalTime(when);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d.log", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday);
    return buf;
}

int RemoveOldRecords(const std::filesystem::path& folder, std::time_t today, int keepDays) {
    const std::tm tm = LocalTime(today);
    const long long day = DaysFromCivil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                                        static_cast<unsigned>(tm.tm_mday));
    int removed = 0;
    std::error_code ec;
    std::vector<std::filesystem::path> old;
    // Paths are collected first and removed afterwards, so the directory is not changed while it
    // is iterated. On an iteration error, ec is set and nothing is removed.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const auto date = DayOfName(Utf8Of(entry.path().filename()));
        // Only files more than keepDays days old are removed. With keepDays 30 and today at day
        // 100, day 69 (31 days old) is removed and day 70 is kept.
        if (date && day - *date > keepDays && entry.is_regular_file(ec))
            old.push_back(entry.path());
    }
    for (const auto& path : old)
        if (std::filesystem::remove(path, ec)) ++removed;
    return removed;
}

Record::~Record() { Stop(); }

void Record::Start(const std::filesystem::path& folder) {
    // Stop comes first, so a second Start joins the earlier writer and closes its file before the
    // folder changes.
    Stop();
    folder_ = folder;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        Fail(Utf8Of(folder) + ": " + ec.message());
        return;
    }
    RemoveOldRecords(folder, std::time(nullptr));
    // Today's file is opened here, so that a folder that takes no file is
    // known before the first operation.
    if (!WriteOut({})) return;
    std::lock_guard lock(m_);
    active_ = true;
    stop_ = false;
    writer_ = std::thread([this] { Run(); });
}

bool Record::Active() const {
    std::lock_guard lock(m_);
    return active_;
}

void Record::Append(std::string_view text) {
    bool wasEmpty = false;
    {
        std::lock_guard lock(m_);
        if (!active_) return;
        wasEmpty = pending_.empty();
        pending_.append(text);
        ++appended_;
    }
    // The writer sleeps only on an empty buffer.
    if (wasEmpty) wake_.notify_one();
}

void Record::Flush() {
    std::unique_lock lock(m_);
    // appended_ is read under the lock, and done_ reaches it only once the batch holding this text
    // is written.
    const unsigned long long target = appended_;
    // The wait also ends when the record stops or fails, so Flush cannot hang after a write error.
    written_.wait(lock, [&] { return !active_ || done_ >= target; });
}

void Record::Stop() {
    {
        std::lock_guard lock(m_);
        stop_ = true;
    }
    wake_.notify_one();
    if (writer_.joinable()) writer_.join();
    std::lock_guard lock(m_);
    active_ = false;
    // The file is closed only after the join, when the writer can no longer use fd_.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    openDay_.clear();
    written_.notify_all();
}

void Record::Run() {
    std::unique_lock lock(m_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || !pending_.empty(); });
        // The writer leaves only when stop is asked and the buffer is empty, so text appended
        // before Stop is still written.
        if (pending_.empty() && stop_) return;
        std::string batch;
        batch.swap(pending_);
        // upTo is taken together with the swap, so done_ counts exactly the appends whose text is
        // in batch.
        const unsigned long long upTo = appended_;
        lock.unlock();
        const bool ok = WriteOut(batch);
        lock.lock();
        done_ = upTo;
        // After a failure, the queued text is dropped, and Flush waiters are woken to see active_
        // false.
        if (!ok) {
            active_ = false;
            pending_.clear();
            written_.notify_all();
            return;
        }
        written_.notify_all();
    }
}

// Writes text to the file of today's date, opening it (or the next day's)
// when needed. Writer thread, or Start before the writer exists.
bool Record::WriteOut(const std::string& text) {
    const std::string day = RecordFileName(std::time(nullptr));
    const std::filesystem::path path = folder_ / day;
    // The day is taken at write time, so text queued just before midnight but written after it
    // goes to the next day's file.
    if (day != openDay_ || fd_ < 0) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = OpenForAppending(path);
        if (fd_ < 0) {
            Fail(Utf8Of(path) + ": " + std::strerror(errno));
            return false;
        }
        openDay_ = day;
    }
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 is reported as ENOSPC.
        if (n <= 0) {
            Fail(Utf8Of(path) + ": " + std::strerror(n < 0 ? errno : ENOSPC));
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void Record::Fail(const std::string& why) {
    std::lock_guard lock(warningMutex_);
    // warning_ is never cleared, so only the first failure in a Record's life produces a warning.
    if (warning_ || warningPending_) return;
    warning_ = "The record of the operations cannot be written (" + why +
               "); the operations go on without it.\n";
    warningPending_ = true;
}

// Each stored warning is handed out once; later calls return nullopt.
std::optional<std::string> Record::TakeWarning() {
    std::lock_guard lock(warningMutex_);
    if (!warningPending_) return std::nullopt;
    warningPending_ = false;
    return warning_;
}

}  // namespace zjig
