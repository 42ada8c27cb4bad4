// The MEC chip list: value scanning and conversion, loading "MEC settings.txt"
// into the 10 records and the chip box, the region box, and what the mode
// selection shows for a missing, useless or malformed list.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/mec_helpers.h"

namespace zjig::test {
namespace {

// The value starts after the first case-sensitive match of the key, with leading spaces skipped,
// and stops at a space, CR or LF. It is empty when the key is absent or nothing follows it.
TEST(MecValueOf, FindsTheValueAfterTheKey) {
    struct Case {
        std::string line, key, value;
    };
    const std::vector<Case> cases = {
        {"CHIP=A FLASH_start=0x0\r\n", "CHIP=", "A"},
        {"CHIP=A FLASH_start=0x0\r\n", "FLASH_start=", "0x0"},
        {"CHIP=A FLASH_start=   12 x\r\n", "FLASH_start=", "12"},  // spaces skipped
        {"CHIP=A\r\n", "INFO_start=", ""},                         // absent
        {"CHIP=A INFO_start=\r\n", "INFO_start=", ""},             // nothing after "="
        {"CHIP=A INFO_start=  \r\n", "INFO_start=", ""},
        // A line feed ends a value too (a file saved with LF line ends).
        {"CHIP=A INFO_size_bytes=0x1000\n", "INFO_size_bytes=", "0x1000"},
        // Case-sensitive, first occurrence.
        {"chip=a CHIP=B CHIP=C\r\n", "CHIP=", "B"},
    };
    for (const auto& c : cases) EXPECT_EQ(MecValueOf(c.line, c.key), c.value) << c.line;
}

// "0x", "0X", "x" and "$" mark hex, and a sign is allowed. Hex may fill all 32 bits, so $FFFFFFFF
// gives -1, while decimal 2147483648 and any hex past 32 bits are rejected. Trailing characters, a
// bare prefix and an empty text give nullopt.
TEST(MecStrToInt, ConvertsAsTheIntegerConversionDoes) {
    struct Case {
        std::string text;
        std::optional<int32_t> value;
    };
    const std::vector<Case> cases = {
        {"0x40000", 0x40000},
        {"$40000", 0x40000},
        {"262144", 262144},
        {"x40000", 0x40000},
        {"0X4000a", 0x4000A},
        {"-16", -16},
        {"+7", 7},
        {"0", 0},
        {"$FFFFFFFF", -1},
        {"2147483647", INT32_MAX},
        {"2147483648", std::nullopt},
        {"0x100000000", std::nullopt},
        {"12k", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"", std::nullopt},
        {"0xG1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(MecStrToInt(c.text), c.value) << c.text;
}

// Load writes the text as the list file and returns LoadMecList's result. Record reads the chip
// table by a 0-based index, and Chips returns the chip box's items.
struct ListRig {
    SimProgram s;
    Program& p() { return s.p(); }
    int Load(const std::string& text) {
        s.dir.Write(kMecListFile, text);
        return LoadMecList(p());
    }
    const MecInfo& Record(int i) { return MecChipTable(p()).MEC_INFO[static_cast<size_t>(i)]; }
    std::vector<std::string> Chips() { return p().form.Items("ComboBox_MEC_CHIP"); }
};

// Three example chips fill records 0 to 2. Record numbers count from 1, a chip with no INFO gets
// size 0, and the unused record 3 keeps number 0. A good list logs no red text.
TEST(LoadMecList, ReadsTheExampleListWithItsCrLfLines) {
    ListRig r;
    std::filesystem::copy_file(std::filesystem::path(ZJIG_SOURCE_DIR) / "data" / kMecListFile,
                               r.s.dir / kMecListFile);
    ASSERT_EQ(LoadMecList(r.p()), 0);
    EXPECT_EQ(r.Chips(), (std::vector<std::string>{"Select chip", "EXAMPLE-MEC-A256",
                                                   "EXAMPLE-MEC-B128", "EXAMPLE-MEC-C192"}));
    EXPECT_EQ(r.p().form.ItemIndex("ComboBox_MEC_CHIP"), 0);
    EXPECT_TRUE(r.p().form.Enabled("ComboBox_MEC_CHIP"));
    const MecInfo& a = r.Record(0);
    EXPECT_EQ(a.number, 1);
    EXPECT_EQ(a.FLASH_size_bytes, 0x40000);
    EXPECT_EQ(a.INFO_start, 0x40000);
    EXPECT_EQ(a.INFO_size_bytes, 0x1000);
    // 196608 decimal, $0 and x40000 read like hex and decimal elsewhere.
    EXPECT_EQ(r.Record(2).FLASH_size_bytes, 196608);
    EXPECT_EQ(r.Record(2).INFO_start, 0x40000);
    EXPECT_EQ(r.Record(1).INFO_size_bytes, 0);
    EXPECT_EQ(r.Record(3).number, 0);
    EXPECT_EQ(r.s.ui.LogText(colors::Red), "");
}

TEST(LoadMecList, TheShippedListIsAnExampleInCrLfLines) {
    std::ifstream f(std::filesystem::path(ZJIG_SOURCE_DIR) / "data" / kMecListFile,
                    std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(f), {}};
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(text.ends_with("\r\n"));
    size_t lines = 0;
    // The text ends with "\r\n", so each find returns a position. After the last line, start
    // becomes the text's size and the loop stops; each pass counts one line.
    for (size_t start = 0; start < text.size(); ++lines) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        EXPECT_TRUE(line.ends_with("\r")) << line;
        EXPECT_NE(line.find("(example)"), std::string::npos) << line;
        start = end + 1;
    }
    EXPECT_GE(lines, 2u);
}

// With LF-only lines the second chip is still record 1 with number 2.
TEST(LoadMecList, LfLineEndsReadLikeCrLf) {
    ListRig r;
    ASSERT_EQ(r.Load("CHIP=A FLASH_start=0 FLASH_size_bytes=0x40000 INFO_start=0x40000 "
                     "INFO_size_bytes=0x1000\n"
                     "CHIP=B FLASH_start=0 FLASH_size_bytes=0x800\n"),
              0);
    EXPECT_EQ(r.Record(0).INFO_size_bytes, 0x1000);
    EXPECT_EQ(r.Record(1).FLASH_size_bytes, 0x800);
    EXPECT_EQ(r.Record(1).number, 2);
}

// A line without FLASH_start gives no chip: the comment line and NOSTART are passed over. NEXT is
// listed, and TAIL, which has no line end, is not.
TEST(LoadMecList, ALineWithoutFlashStartLeavesItsRecordToTheNextChip) {
    ListRig r;
    ASSERT_EQ(r.Load("; comment without the key\r\n"
                     "CHIP=NOSTART FLASH_size_bytes=0x800\r\n"
                     "CHIP=NEXT FLASH_start=0 FLASH_size_bytes=0x800\r\n"
                     "CHIP=TAIL FLASH_start=0 FLASH_size_bytes=0x800"),  // no line end
              0);
    EXPECT_EQ(r.Chips(), (std::vector<std::string>{"Select chip", "NEXT"}));
}

// The first call has no file and returns 1. An empty "CHIP=" counts as no chip, so the second list
// returns 2, empties the chip box and disables both boxes.
TEST(LoadMecList, FileMissingOrWithoutUsableChip) {
    ListRig r;
    EXPECT_EQ(LoadMecList(r.p()), 1);
    EXPECT_EQ(r.Load("no chips here\r\nCHIP= FLASH_start=0\r\n"), 2);
    EXPECT_TRUE(r.Chips().empty());
    EXPECT_FALSE(r.p().form.Enabled("ComboBox_MEC_CHIP"));
    EXPECT_FALSE(r.p().form.Enabled("ComboBox_MEC_flash_info"));
}

// Only 10 records exist: C1 to C10 fill them, and C11 and C12 are each named on a red line.
TEST(LoadMecList, AnEleventhChipIsSkippedWithARedLine) {
    ListRig r;
    std::string text;
    for (int i = 1; i <= 12; ++i)
        text += "CHIP=C" + std::to_string(i) + " FLASH_start=0 FLASH_size_bytes=0x800\r\n";
    ASSERT_EQ(r.Load(text), 0);
    EXPECT_EQ(r.Chips().size(), 11u);  // "Select chip" and 10 chips
    EXPECT_EQ(r.Chips().back(), "C10");
    const std::string red = r.s.ui.LogText(colors::Red);
    EXPECT_NE(red.find("CHIP=C11"), std::string::npos) << red;
    EXPECT_NE(red.find("CHIP=C12"), std::string::npos) << red;
}

TEST(LoadMecList, RegionsThatCannotBeMovedWholeAreSkipped) {
    struct Case {
        std::string values, key;
    };
    // Each size that is accepted here or elsewhere in this file (0x800, 0x1000, 0x40000) is a
    // multiple of 0x800. Each rejected size is not a multiple of 0x800 (1536, 0x40400, 1024) or is
    // not positive. The starts at 0xFFFFF800 are rejected too. The red line names the key at
    // fault.
    const std::vector<Case> cases = {
        {"FLASH_start=0 FLASH_size_bytes=1536", "FLASH_size_bytes="},
        {"FLASH_start=0 FLASH_size_bytes=0x40400", "FLASH_size_bytes="},
        {"FLASH_start=0 FLASH_size_bytes=0", "FLASH_size_bytes="},
        {"FLASH_start=0 FLASH_size_bytes=-2048", "FLASH_size_bytes="},
        {"FLASH_start=0xFFFFF800 FLASH_size_bytes=0x1000", "FLASH_start="},
        {"FLASH_start=0 FLASH_size_bytes=0x800 INFO_start=0 INFO_size_bytes=1024",
         "INFO_size_bytes="},
        {"FLASH_start=0 FLASH_size_bytes=0x800 INFO_start=0 INFO_size_bytes=-2048",
         "INFO_size_bytes="},
        {"FLASH_start=0 FLASH_size_bytes=0x800 INFO_start=$FFFFF800 INFO_size_bytes=0x1000",
         "INFO_start="},
    };
    for (const auto& c : cases) {
        ListRig r;
        EXPECT_EQ(r.Load("CHIP=BAD " + c.values +
                         "\r\nCHIP=GOOD FLASH_start=0 "
                         "FLASH_size_bytes=0x800\r\n"),
                  0);
        EXPECT_EQ(r.Chips(), (std::vector<std::string>{"Select chip", "GOOD"})) << c.values;
        const std::string red = r.s.ui.LogText(colors::Red);
        EXPECT_NE(red.find("chip line skipped, " + c.key), std::string::npos) << red;
        EXPECT_NE(red.find("CHIP=BAD"), std::string::npos) << red;
    }
}

// Four lists in turn: none, one with no chip, one with a value the conversion rejects, and the
// example. Only the example opens the MEC window and enables read and write, while the region box
// waits for a chip.
TEST(MecModeSelection, MessagesAndTheSolderingWindow) {
    {
        ListRig r;
        SelectMode(r.p(), "MEC JTAG");
        EXPECT_TRUE(r.s.ui.HasEntry("Not found file: ", colors::Red));
        EXPECT_TRUE(r.s.ui.HasEntry("MEC settings.txt\n", colors::Black));
        EXPECT_FALSE(r.p().form.Visible("TForm_MEC"));
        EXPECT_FALSE(r.p().form.Enabled("BitBtn_READ"));
    }
    {
        ListRig r;
        r.s.dir.Write(kMecListFile, "nothing\r\n");
        SelectMode(r.p(), "MEC JTAG");
        EXPECT_TRUE(r.s.ui.HasEntry("Parameter error in file: ", colors::Red));
        EXPECT_FALSE(r.p().form.Visible("TForm_MEC"));
    }
    {
        // A value the conversion rejects: an error box naming the line and
        // the key, and the mode stays off.
        ListRig r;
        // "0x4OOOO" has letter O where zeros would be, so the conversion rejects it.
        r.s.dir.Write(kMecListFile, "CHIP=A FLASH_start=0 FLASH_size_bytes=0x4OOOO\r\n");
        SelectMode(r.p(), "MEC JTAG");
        ASSERT_EQ(r.s.ui.ErrorBoxes().size(), 1u);
        const std::string box = r.s.ui.ErrorBoxes()[0];
        EXPECT_NE(box.find("CHIP=A FLASH_start=0 FLASH_size_bytes=0x4OOOO"), std::string::npos);
        EXPECT_NE(box.find("FLASH_size_bytes="), std::string::npos);
        EXPECT_FALSE(r.p().form.Visible("TForm_MEC"));
        EXPECT_FALSE(r.p().form.Enabled("BitBtn_READ"));
        EXPECT_FALSE(r.p().form.Enabled("ComboBox_MEC_CHIP"));
        EXPECT_TRUE(r.Chips().empty());
    }
    {
        MecRig r;
        r.CopyExampleList();
        SelectMode(r.p(), "MEC JTAG");
        EXPECT_TRUE(r.p().form.Visible("TForm_MEC"));
        EXPECT_TRUE(r.p().form.Enabled("BitBtn_READ"));
        EXPECT_TRUE(r.p().form.Enabled("BitBtn_WRITE"));
        EXPECT_FALSE(r.p().form.Visible("RichEdit"));
        EXPECT_FALSE(r.p().form.Enabled("ComboBox_MEC_flash_info"));
    }
}

// The example's first chip has INFO and is offered three regions. The second has none and gets
// only FLASH. Index 0 and index 7, which is past the three chips, both clear and disable the
// region box, and no chip counts as chosen.
TEST(ChooseMecChip, OffersTheRegionsOfTheChosenChip) {
    MecRig r;
    r.CopyExampleList();
    SelectMode(r.p(), "MEC JTAG");
    const std::string box = "ComboBox_MEC_flash_info";
    r.Choose(1, -1);
    EXPECT_EQ(r.p().form.Items(box),
              (std::vector<std::string>{"FLASH only", "FLASH + INFO", "INFO only"}));
    EXPECT_EQ(r.p().form.ItemIndex(box), 0);
    EXPECT_TRUE(r.p().form.Enabled(box));
    r.Choose(2, -1);  // no information block
    EXPECT_EQ(r.p().form.Items(box), (std::vector<std::string>{"FLASH only"}));
    r.Choose(0, -1);  // "Select chip" again
    EXPECT_TRUE(r.p().form.Items(box).empty());
    EXPECT_FALSE(r.p().form.Enabled(box));
    r.Choose(7, -1);  // an index beyond the chips in use is no chip
    EXPECT_TRUE(r.p().form.Items(box).empty());
    EXPECT_FALSE(MecChosenChip(r.p()));
}

// Index 2 chooses INFO only just for a chip with INFO. Indexes -1 and 3 choose nothing.
TEST(MecChosenRegion, ComesFromTheIndexCheckedAgainstTheChip) {
    MecInfo withInfo;
    withInfo.INFO_size_bytes = 0x800;
    MecInfo flashOnly;
    MecRig r;
    const std::string box = "ComboBox_MEC_flash_info";
    r.p().form.SetItems(box, {"FLASH only", "FLASH + INFO", "INFO only"});
    struct Case {
        int index;
        // Held by reference to withInfo and flashOnly, which outlive the cases.
        const MecInfo& chip;
        std::optional<MecRegion> region;
    };
    const std::vector<Case> cases = {
        {0, withInfo, MecRegion::FlashOnly}, {1, withInfo, MecRegion::FlashAndInfo},
        {2, withInfo, MecRegion::InfoOnly},  {2, flashOnly, std::nullopt},
        {-1, withInfo, std::nullopt},        {3, withInfo, std::nullopt},
    };
    for (const auto& c : cases) {
        r.p().form.SetItemIndex(box, c.index);
        EXPECT_EQ(MecChosenRegion(r.p(), c.chip), c.region) << c.index;
    }
    // Text typed into the box does not choose a region.
    r.p().form.SetItemIndex(box, 0);
    // The region comes from the selected index, so typed text that differs from the selected item
    // does not change it.
    r.p().form.SetText(box, "INFO only");
    EXPECT_EQ(MecChosenRegion(r.p(), withInfo), MecRegion::FlashOnly);
}

}  // namespace
}  // namespace zjig::test
