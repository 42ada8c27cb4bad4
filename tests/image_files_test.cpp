// The save and open steps of READ and WRITE, and loading with 0xFF fill.
#include <gtest/gtest.h>

#include <memory>

#include "chips/ene/ene.h"
#include "chips/edid/edid.h"
#include "app/image_files.h"
#include "app/operation.h"
#include "tests/support/fixture.h"
#include "tests/support/platform_files.h"

namespace zjig::test {
namespace {

struct Files : SimProgram {
    Files() { EXPECT_TRUE(OpenJigLink(p(), false)); }
    std::vector<uint8_t> Sent() { return jig->Serial()->HostWrittenLog(); }
};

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
    EXPECT_EQ(f.p().files.ImageFileName, (f.dir / "ENE_old.bin").string());
    EXPECT_TRUE(f.p().link.isOpen);
    const uint8_t block[3] = {1, 2, 3};
    ASSERT_TRUE(WriteImageFile(f.p(), block, 3));
    CloseImageFile(f.p());
    EXPECT_EQ(f.dir.Read("ENE_old.bin"), Bytes({1, 2, 3}));  // replaced, not appended to
}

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
        f.jig->Serial()->ClearHostWrittenLog();
        const std::string path = (f.dir / "missing-folder" / "x.bin").string();
        if (!c.cancel) (c.save ? f.ui.AnswerSave(path) : f.ui.AnswerOpen(path));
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
        EXPECT_EQ(f.p().files.ImageFile, -1);
        EXPECT_EQ(f.p().op.outcome, Outcome::Failed);
        EXPECT_EQ(f.Sent(), c.spiOn ? Bytes({'J', 'S'}) : Bytes({}));
        EXPECT_TRUE(f.p().CurrentJob.Is("NONE"));
        // A cancelled save leaves no file behind.
        EXPECT_TRUE(std::filesystem::is_empty(f.dir.Path()));
    }
}

TEST(ChooseFile, AFileHeldByAnotherProgramIsRefusedAndLeftIntact) {
    Files f;
    f.dir.Write("locked.bin", std::string("keep"));
    auto other = std::make_unique<HeldFile>(f.dir / "locked.bin");
    ASSERT_TRUE(other->Held());
    f.ui.AnswerOpen((f.dir / "locked.bin").string());
    EXPECT_FALSE(ChooseOpenFile(f.p(), "", ".bin", kEneFilter));
    EXPECT_TRUE(f.ui.HasEntry("Error open file!\n", colors::Red));
    ASSERT_TRUE(OpenJigLink(f.p(), false));
    f.ui.AnswerSave((f.dir / "locked.bin").string());
    EXPECT_FALSE(ChooseSaveFile(f.p(), "ENE_", ".bin", kEneFilter));
    EXPECT_TRUE(f.ui.HasEntry("Error create file.\n", colors::Red));
    EXPECT_TRUE(f.ui.HasEntry(
        " (" + (f.dir / "locked.bin").string() + ": in use by another program)\n", colors::Black));
    other.reset();
    EXPECT_EQ(f.dir.Read("locked.bin"), Bytes({'k', 'e', 'e', 'p'}));
}

TEST(LoadImageFile, FillsWithFFAndCutsAtTheImageSize) {
    struct Case {
        size_t fileSize, imageSize, expectCount;
    };
    for (auto c : {Case{0, 256, 0}, Case{128, 256, 128}, Case{256, 256, 256}, Case{300, 256, 256},
                   Case{65536, 131072, 65536}, Case{140000, 131072, 131072}}) {
        SCOPED_TRACE(c.fileSize);
        Files f;
        std::vector<uint8_t> content(c.fileSize);
        for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7 + 1);
        f.dir.Write("in.bin", content);
        f.ui.AnswerOpen((f.dir / "in.bin").string());
        ASSERT_TRUE(ChooseOpenFile(f.p(), "", ".bin", kEneFilter));
        std::vector<uint8_t> image(c.imageSize, 0x00);
        EXPECT_EQ(LoadImageFile(f.p(), image.data(), image.size()), c.expectCount);
        EXPECT_EQ(f.p().files.ImageFile, -1);  // closed right after loading
        for (size_t i = 0; i < image.size(); ++i) {
            uint8_t want = i < c.expectCount ? content[i] : 0xFF;
            ASSERT_EQ(image[i], want) << "offset " << i;
        }
    }
}

TEST(LoadImageForWrite, RefusesEmptyOrNonErasedSurplusAndPadsShortFiles) {
    struct Case {
        const char* what;
        size_t fileSize;
        size_t surplusNonFF;  // offset past writeSize holding 0x00 (0: the surplus is 0xFF)
        bool accepted;
        std::string line;  // the refusal (red) or padding (black) line; empty: none
    };
    const size_t kWrite = 131072;
    const std::vector<Case> cases = {
        {"empty", 0, 0, false,
         "The file is 0 bytes; 131072 bytes are written and the file is empty.\n"},
        {"one byte", 1, 0, true, "The file is 1 byte; 131071 bytes are filled with FFh.\n"},
        {"one byte short", kWrite - 1, 0, true,
         "The file is 131071 bytes; 1 byte is filled with FFh.\n"},
        {"exact", kWrite, 0, true, ""},
        {"erased surplus past a read chunk", kWrite + 10000, 0, true, ""},
        {"surplus not erased at its very end", kWrite + 10000, kWrite + 9999, false,
         "The file is 141072 bytes; 131072 bytes are written and the rest is not empty (not "
         "FFh).\n"},
        {"1 MiB, surplus not erased at its start", 1048576, kWrite, false,
         "The file is 1048576 bytes; 131072 bytes are written and the rest is not empty (not "
         "FFh).\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Files f;
        std::vector<uint8_t> content(c.fileSize);
        for (size_t i = 0; i < content.size(); ++i)
            content[i] = i < kWrite ? static_cast<uint8_t>(i * 7 + 1) : 0xFF;
        if (c.surplusNonFF) content[c.surplusNonFF] = 0x00;
        f.dir.Write("in.bin", content);
        f.ui.AnswerOpen((f.dir / "in.bin").string());
        ASSERT_TRUE(ChooseOpenFile(f.p(), "", ".bin", kEneFilter));
        f.ui.ClearRecords();
        std::vector<uint8_t> image(kWrite, 0x00);
        EXPECT_EQ(LoadImageForWrite(f.p(), image.data(), kWrite), c.accepted);
        EXPECT_EQ(f.p().files.ImageFile, -1);
        const auto entries = f.ui.Entries();
        if (c.line.empty()) {
            EXPECT_TRUE(entries.empty());
        } else {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].text, c.line);
            EXPECT_EQ(entries[0].color, c.accepted ? colors::Black : colors::Red);
        }
        EXPECT_EQ(f.Sent(), Bytes({'B'}));  // the opening's version request only
        if (c.accepted) {
            for (size_t i = 0; i < kWrite; ++i)
                ASSERT_EQ(image[i], i < c.fileSize ? content[i] : 0xFF) << "offset " << i;
        }
    }
}

}  // namespace
}  // namespace zjig::test
