// The record of the images the last operations left on the disk (the hex
// view's "last image" and its backup-against-written compare): set by a read
// that saved its file, by a write's loaded file and by the backup it kept,
// for the families that load their file through the shared rule and for the
// one that reads it itself (ITE).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/recent_images.h"
#include "tests/support/fixture.h"
#include "tests/support/terminal_rig.h"

namespace zjig::test {
namespace {

struct RecentCase {
    const char* name;
    std::vector<std::string> read;   // {file}: the read's file
    std::vector<std::string> write;  // {image}: the data folder's image.bin
};

void PrintTo(const RecentCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> With(std::vector<std::string> args, const std::string& file) {
    for (auto& a : args)
        if (a == "{file}") a = file;
    return args;
}

class RecentImagesAfter : public ::testing::TestWithParam<RecentCase> {};

TEST_P(RecentImagesAfter, ReadWriteWithBackupWriteWithoutAndARefusedFile) {
    const RecentCase& c = GetParam();
    TerminalRig r;
    EXPECT_EQ(RecentImagesOf(r.p()).last, "");

    const std::string readFile = (r.dir / "read.bin").string();
    ASSERT_EQ(r.Run(With(c.read, readFile)), 0) << r.Out();
    RecentImages seen = RecentImagesOf(r.p());
    EXPECT_EQ(seen.read, readFile);
    EXPECT_EQ(seen.last, readFile);
    EXPECT_EQ(seen.backup, "");
    EXPECT_EQ(seen.written, "");

    // A write with its backup: the backup read is no read of its own.
    std::vector<uint8_t> image(4096);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13);
    r.dir.Write("image.bin", image);
    const std::string imageFile = (r.dir / "image.bin").string();
    ASSERT_EQ(r.Run(c.write), 0) << r.Out();
    const auto backups = r.Backups();
    ASSERT_EQ(backups.size(), 1u);
    seen = RecentImagesOf(r.p());
    EXPECT_EQ(seen.read, readFile);
    EXPECT_EQ(seen.written, imageFile);
    EXPECT_EQ(seen.backup, backups[0].string());
    EXPECT_EQ(seen.last, backups[0].string());

    // Without a backup, the earlier write's backup is not this write's.
    std::vector<std::string> noBackup = c.write;
    noBackup.push_back("--no-backup");
    ASSERT_EQ(r.Run(noBackup), 0) << r.Out();
    seen = RecentImagesOf(r.p());
    EXPECT_EQ(seen.written, imageFile);
    EXPECT_EQ(seen.backup, "");
    EXPECT_EQ(seen.last, imageFile);

    // A file the write refuses is no written image.
    r.dir.Write("empty.bin", std::vector<uint8_t>{});
    r.Run(With(c.read, readFile));
    std::vector<std::string> refused = c.write;
    for (auto& a : refused)
        if (a == "{image}") a = (r.dir / "empty.bin").string();
    EXPECT_NE(r.Run(refused), 0);
    seen = RecentImagesOf(r.p());
    EXPECT_EQ(seen.written, imageFile);
    EXPECT_EQ(seen.last, readFile);
}

INSTANTIATE_TEST_SUITE_P(
    Families, RecentImagesAfter,
    ::testing::Values(
        RecentCase{"Ene",
                   {"ene", "read", "{file}", "--board", "LA-8681P", "--cable", "30"},
                   {"ene", "write", "{image}", "--board", "LA-8681P", "--cable", "30"}},
        RecentCase{"Ite",
                   {"ite", "read", "{file}", "--board", "Example ITE board A", "--cable", "30"},
                   {"ite", "write", "{image}", "--board", "Example ITE board A", "--cable", "30"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zjig::test
