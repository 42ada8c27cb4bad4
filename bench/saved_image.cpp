// What it costs to have a read's image on the disk before the read is
// reported done: the file written block by block as a read job writes it,
// then closed as before (close only) or flushed to the disk and closed
// (FlushAndClose), then read back for its fingerprint, for the image sizes
// of the families.
//
// Prints, per size and way of closing, the median and the largest time of
// the close and of the read-back over the runs, in milliseconds.
//
// Usage: saved_image [--dir DIR] [--repeat N]
//   DIR: where the files are written (default: the current folder; a folder
//   in memory such as /tmp on tmpfs has no disk to flush to).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/fingerprint.h"
#include "app/open_file.h"

using namespace zjig;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Times {
    std::vector<double> close, readBack;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Largest(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// One saved read: false when the file could not be written.
bool SaveOnce(const std::filesystem::path& path, size_t size, bool flush, Times& t) {
    std::string why;
    bool created = false;
    const int fd = OpenLocked(path.string(), true, why, created);
    if (fd < 0) {
        std::fprintf(stderr, "%s: %s\n", path.string().c_str(), why.c_str());
        return false;
    }
    std::vector<uint8_t> block(256);
    for (size_t done = 0; done < size; done += block.size()) {
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(done + i * 7);
        const size_t n = std::min(block.size(), size - done);
        if (::write(fd, block.data(), static_cast<unsigned>(n)) != static_cast<long>(n)) {
            std::perror("write");
            ::close(fd);
            return false;
        }
    }
    const auto t0 = Clock::now();
    const bool closed = flush ? FlushAndClose(fd, why) : ::close(fd) == 0;
    const auto t1 = Clock::now();
    const bool readBack = FingerprintOfFile(path.string()).has_value();
    const auto t2 = Clock::now();
    if (!closed || !readBack) {
        std::fprintf(stderr, "%s: not saved (%s)\n", path.string().c_str(), why.c_str());
        return false;
    }
    t.close.push_back(Ms(t1 - t0));
    t.readBack.push_back(Ms(t2 - t1));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path dir = std::filesystem::current_path();
    int repeat = 20;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: saved_image [--dir DIR] [--repeat N]\n");
            return 2;
        }
    }
    const std::filesystem::path path = dir / "saved_image_bench.bin";
    std::printf("folder %s, %d runs each\n", dir.string().c_str(), repeat);
    std::printf("%-8s %-12s %12s %12s %14s %14s\n", "bytes", "close", "close med", "close max",
                "read-back med", "read-back max");
    for (size_t size : {size_t{256}, size_t{131072}, size_t{196608}, size_t{266240}}) {
        for (bool flush : {false, true}) {
            Times t;
            for (int r = 0; r < repeat; ++r)
                if (!SaveOnce(path, size, flush, t)) return 1;
            std::printf("%-8zu %-12s %9.3f ms %9.3f ms %11.3f ms %11.3f ms\n", size,
                        flush ? "flush+close" : "close only", Median(t.close), Largest(t.close),
                        Median(t.readBack), Largest(t.readBack));
        }
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return 0;
}
