// The save and open steps of READ and WRITE, and loading an image to write.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "chips/ene/ene.h"
#include "chips/edid/edid.h"
#include "app/image_files.h"
#include "app/operation.h"
#include "tests/support/fixture.h"
#include "tests/support/platform_files.h"

namespace zjig::test {
namespace {

// Opens the JIG link before each test. Sent() returns every byte the host has written to the
// simulated serial port since the last clear.
struct Files : SimProgram {
    Files() { EXPECT_TRUE(OpenJigLink(p(), false)); }
    std::vector<uint8_t> Sent() { return jig->Serial()->HostWrittenLog(); }
};

// The chosen file already holds 1000 bytes. Reading back exactly the 3 bytes written shows that
// ChooseSaveFile truncates an existing file instead of appending to it.
TEST(ChooseSaveFile, CreatesTheFileAndKeepsItOpen) {
    Files f;
    f.dir.Write("ENE_old.bin", std::string(1000, 'x'));
    f.ui.AnswerSave((f.dir / "ENE_old.bin").string());
    ASSERT_TRUE(ChooseSaveFile(f.p(), "ENE_", ".bin", kEneFilter));
    auto dialogs = f.ui.Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Save file");
    EXPECT_EQ(dialogs[0].initialName, "ENE_");
    EXPECT_EQ(dialogs[0].defaultExt, ".bin");
    EXPECT_EQ(dialogs[0].filter, "BIN file ENE (*.bin)|*.bin|other|*.*");
    // A successful choice records the path in ImageFileName and leaves the link open for the
    // operation that follows.
    EXPECT_EQ(f.p().files.ImageFileName, (f.dir / "ENE_old.bin").string());
    EXPECT_TRUE(f.p().link.isOpen);
    const uint8_t block[3] = {1, 2, 3};
    ASSERT_TRUE(WriteImageFile(f.p(), block, 3));
    CloseImageFile(f.p());
    EXPECT_EQ(f.dir.Read("ENE_old.bin"), Bytes({1, 2, 3}));  // replaced, not appended to
}

// Each case checks the same aftermath of a failed file step: a red message, the link closed, no
// descriptor held, the outcome Failed and the job idle.
TEST(FileSteps, FailuresReportCloseTheLinkAndStartNothing) {
    struct Case {
        const char* what;
        bool save;
        bool cancel;
        const char* message;
        bool spiOn;  // "SPI_ON" sent before closing
    };
    const std::vector<Case> cases = {
        {"save cancelled", true, true, "Write to file is interrupted.\n", false},
        {"file cannot be created", true, false, "Error create file.\n", true},
        {"open cancelled", false, true, "Write operation is interrupted.\n", false},
        {"file cannot be opened", false, false, "Error open file!\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Files f;
        // Drops the bytes the constructor sent while opening the link, so Sent() holds only what
        // the file step itself sends.
        f.jig->Serial()->ClearHostWrittenLog();
        // The folder does not exist, so both creating and opening this path fail with "No such
        // file or directory".
        const std::string path = (f.dir / "missing-folder" / "x.bin").string();
        // No answer is queued for the cancelled cases, and the dialog then returns no path.
        if (!c.cancel) (c.save ? f.ui.AnswerSave(path) : f.ui.AnswerOpen(path));
        // Starts an operation so the test can check that the failure marks its outcome as Failed
        // and leaves the job idle.
        BeginOperation(f.p());
        bool ok = c.save ? ChooseSaveFile(f.p(), "ENE_", ".bin", kEneFilter)
                         : ChooseOpenFile(f.p(), "", ".bin", kEneFilter);
        EXPECT_FALSE(ok);
        EXPECT_EQ(f.ui.LogText(colors::Red), c.message);
        // The path and the system's reason follow a file that failed.
        if (!c.cancel) {
            EXPECT_TRUE(
                f.ui.HasEntry(" (" + path + ": No such file or directory)\n", colors::Black));
        }
        EXPECT_FALSE(f.p().link.isOpen);
        // −1 is the value of ImageFile when no file descriptor is held.
        EXPECT_EQ(f.p().files.ImageFile, -1);
        EXPECT_EQ(f.p().op.outcome, Outcome::Failed);
        // In this table, only the two cases that reached a real file send 'J' 'S' before the link
        // closes. A cancel sends nothing.
        EXPECT_EQ(f.Sent(), c.spiOn ? Bytes({'J', 'S'}) : Bytes({}));
        EXPECT_TRUE(f.p().CurrentJob.Idle());
        // A cancelled save leaves no file behind.
        EXPECT_TRUE(std::filesystem::is_empty(f.dir.Path()));
    }
}

// HeldFile keeps the file held by a second handle. Both opening and creating must then be refused,
// and the file's contents must survive.
TEST(ChooseFile, AFileHeldByAnotherProgramIsRefusedAndLeftIntact) {
    Files f;
    f.dir.Write("locked.bin", std::string("keep"));
    auto other = std::make_unique<HeldFile>(f.dir / "locked.bin");
    ASSERT_TRUE(other->Held());
    f.ui.AnswerOpen((f.dir / "locked.bin").string());
    EXPECT_FALSE(ChooseOpenFile(f.p(), "", ".bin", kEneFilter));
    EXPECT_TRUE(f.ui.HasEntry("Error open file!\n", colors::Red));
    // The refused open has closed the link, as the previous test shows, so the link is reopened
    // before the save is tried.
    ASSERT_TRUE(OpenJigLink(f.p(), false));
    f.ui.AnswerSave((f.dir / "locked.bin").string());
    EXPECT_FALSE(ChooseSaveFile(f.p(), "ENE_", ".bin", kEneFilter));
    EXPECT_TRUE(f.ui.HasEntry("Error create file.\n", colors::Red));
    // For a held file, the system's reason is reported as "in use by another program".
    EXPECT_TRUE(f.ui.HasEntry(
        " (" + (f.dir / "locked.bin").string() + ": in use by another program)\n", colors::Black));
    // Releasing the other handle before reading back shows that the refused create did not
    // truncate the file.
    other.reset();
    EXPECT_EQ(f.dir.Read("locked.bin"), Bytes({'k', 'e', 'e', 'p'}));
}

// The one rule for the size of an image that is written, and a file that
// cannot be read to its end (a read error is no end of the file: nothing is
// padded and the write is refused).
TEST(LoadImageForWrite, RefusesUnreadableEmptyOrNonErasedSurplusAndPadsShortFiles) {
    struct Case {
        const char* what;
        size_t fileSize;
        size_t surplusNonFF;  // offset past writeSize holding 0x00 (0: the surplus is 0xFF)
        long readErrorAt;     // offset of the file where reading fails (-1: never)
        bool accepted;
        std::string line;  // the refusal (red) or padding (black) line; empty: none
    };
    // 131072 is the chip size passed to LoadImageForWrite. Every size rule in the table is
    // measured against it.
    const size_t kWrite = 131072;
    // The expected read-error text uses the platform's own wording for EIO, so the expectation
    // holds on any system.
    const std::string eio = std::strerror(EIO);
    const std::vector<Case> cases = {
        {"empty", 0, 0, -1, false,
         "The file is 0 bytes (empty); this chip takes 131072 bytes. Nothing was erased or "
         "written.\n"},
        {"one byte", 1, 0, -1, true, "The file is 1 byte; 131071 bytes are filled with FFh.\n"},
        {"one byte short", kWrite - 1, 0, -1, true,
         "The file is 131071 bytes; 1 byte is filled with FFh.\n"},
        {"exact", kWrite, 0, -1, true, ""},
        {"erased surplus past a read chunk", kWrite + 10000, 0, -1, true, ""},
        {"surplus not erased at its very end", kWrite + 10000, kWrite + 9999, -1, false,
         "The file is 141072 bytes; this chip takes 131072 bytes and the rest of the file is not "
         "empty (not FFh). Nothing was erased or written.\n"},
        {"1 MiB, surplus not erased at its start", 1048576, kWrite, -1, false,
         "The file is 1048576 bytes; this chip takes 131072 bytes and the rest of the file is "
         "not empty (not FFh). Nothing was erased or written.\n"},
        {"read error at the first byte", 70000, 0, 0, false,
         "The file {file} could not be read after 0 bytes: " + eio +
             ". Nothing was erased or written.\n"},
        {"read error part-way through the image", 70000, 0, 50000, false,
         "The file {file} could not be read after 50000 bytes: " + eio +
             ". Nothing was erased or written.\n"},
        {"read error in an erased surplus", kWrite + 10000, 0, kWrite + 5000, false,
         "The file {file} could not be read after 136072 bytes: " + eio +
             ". Nothing was erased or written.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Files f;
        // Image bytes follow i·7+1 so that a shifted or padded byte shows up, and every surplus
        // byte is FFh.
        std::vector<uint8_t> content(c.fileSize);
        for (size_t i = 0; i < content.size(); ++i)
            content[i] = i < kWrite ? static_cast<uint8_t>(i * 7 + 1) : 0xFF;
        // An offset of 0 stands for "no such byte", since a surplus byte always lies at kWrite or
        // beyond.
        if (c.surplusNonFF) content[c.surplusNonFF] = 0x00;
        f.dir.Write("in.bin", content);
        f.ui.AnswerOpen((f.dir / "in.bin").string());
        ASSERT_TRUE(ChooseOpenFile(f.p(), "", ".bin", kEneFilter));
        f.ui.ClearRecords();
        if (c.readErrorAt >= 0) {
            // The disk gives the file's bytes up to the offset, then an error.
            auto at = std::make_shared<long>(0);
            f.p().files.faults.read = [at, end = c.readErrorAt](int fd, uint8_t* dest, size_t n) {
                // Caps each read at the remaining distance to end. For example, with end 50000 and
                // at 49920, a 256-byte request reads only 80 bytes, and the next request fails
                // with EIO, giving "after 50000 bytes".
                const long wanted = std::min<long>(static_cast<long>(n), end - *at);
                if (wanted <= 0) {
                    errno = EIO;
                    return -1L;
                }
                const long got = static_cast<long>(::read(fd, dest, static_cast<unsigned>(wanted)));
                if (got > 0) *at += got;
                return got;
            };
        }
        // The image starts as 00h, so any FFh padding must come from LoadImageForWrite.
        std::vector<uint8_t> image(kWrite, 0x00);
        EXPECT_EQ(LoadImageForWrite(f.p(), image.data(), kWrite), c.accepted);
        // The file is closed whether the load is accepted or refused.
        EXPECT_EQ(f.p().files.ImageFile, -1);
        std::string line = c.line;
        // The temporary folder is known only at run time, so "{file}" in the expected line is
        // replaced with the real path.
        if (const size_t at = line.find("{file}"); at != std::string::npos)
            line.replace(at, 6, (f.dir / "in.bin").string());
        const auto entries = f.ui.Entries();
        if (line.empty()) {
            EXPECT_TRUE(entries.empty());
        } else {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].text, line);
            // A padding note is black, and a refusal is red.
            EXPECT_EQ(entries[0].color, c.accepted ? colors::Black : colors::Red);
        }
        // Loading sends nothing over the link: the only byte is the 'B' sent when the constructor
        // opened it.
        EXPECT_EQ(f.Sent(), Bytes({'B'}));  // the opening's version request only
        if (c.accepted) {
            // Bytes past the file's end must be FFh. For example, a 1-byte file gives image[0] = 1
            // and FFh in the other 131071 bytes.
            for (size_t i = 0; i < kWrite; ++i)
                ASSERT_EQ(image[i], i < c.fileSize ? content[i] : 0xFF) << "offset " << i;
        }
    }
}

}  // namespace
}  // namespace zjig::test
