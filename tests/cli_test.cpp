// zoltrav-jig-cli run as a process, end to end against the simulated JIG.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/fingerprint.h"
#include "app/image_content.h"
#include "app/main_form.h"
#include "sim/edid/sim_edid.h"
#include "sim/ene/sim_ene.h"
#include "sim/ite/sim_ite.h"
#include "sim/mec/sim_mec.h"
#include "sim/nuvoton_jtag/sim_nuvoton_jtag.h"
#include "sim/nuvoton_spi/sim_nuvoton_spi.h"
#include "tests/support/case_name.h"
#include "tests/support/cli_process.h"
#include "tests/support/fixture.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

// One row of the CLI table: the arguments to run, the exit status expected, and a text each stream
// must contain. Every suite below instantiates the same ExitStatusAndOutput body with such rows.
// The name doubles as the gtest case name, so within one suite the names must be unique and made
// of letters, digits and underscores.
struct CliCase {
    const char* name;
    std::vector<std::string> args;  // "{dir}" stands for a fresh temporary folder
    // The exit status the process must end with. In the rows shown, 2 goes with command-line
    // mistakes, 1 with an operation that ran and failed, and 0 with success.
    int status;
    std::string outHas;  // each: empty, or a text the stream must contain
    // Same rule as outHas, checked against stderr. {dir} in either text is expanded the same way
    // as in args.
    std::string errHas;
    // Runs on the case's fresh TempDir before the process starts, to put input files, lists or
    // scripts in place; nullptr leaves the folder empty.
    std::function<void(TempDir&)> arrange = nullptr;
};

// Prints a parameter as its name alone, so a failing case is reported by name instead of as a dump
// of its vector and std::function.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

// Empty fixture: all the behaviour is in the single parameterised test, and each
// INSTANTIATE_TEST_SUITE_P adds rows to it.
class CliCommands : public ::testing::TestWithParam<CliCase> {};

// The first control character other than the line feed and the tab, or npos.
size_t RawControl(const std::string& text) {
    // Each byte is read as unsigned char, so bytes from 0x80 up (UTF-8 text, for instance) are not
    // taken for controls. Example: "ok\x1B[2J" returns 2, the index of ESC.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The carriage return counts as a control here, and so do DEL (0x7F) and the C0 range
        // apart from LF and TAB.
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) return i;
    }
    return std::string::npos;
}

// Runs one table row: prepare the folder, expand {dir}, run the CLI as a separate process, then
// check the status, the wanted texts, and that neither stream carries escapes, progress carriage
// returns or other raw controls.
TEST_P(CliCommands, ExitStatusAndOutput) {
    const CliCase& c = GetParam();
    // A new folder for each case, so files written by one row are never seen by another.
    TempDir dir;
    // The arrange step must come before RunCli: the process reads the files it creates, such as
    // the firmware image or the list.
    if (c.arrange) c.arrange(dir);
    // A copy, because the parameter is const and its {dir} placeholders are rewritten below.
    std::vector<std::string> args = c.args;
    // Only the first {dir} in each argument is replaced; each argument in the tables holds at most
    // one.
    for (auto& a : args)
        if (auto at = a.find("{dir}"); at != std::string::npos)
            a.replace(at, 5, dir.Path().string());
    // Output is captured through pipes, not a terminal, which is what the plain-text checks below
    // rely on.
    const CliResult r = RunCli(args);
    // On a mismatch both streams are printed, since the reason can sit in either.
    EXPECT_EQ(r.status, c.status) << "stdout:\n" << r.out << "\nstderr:\n" << r.err;
    // Unlike the argument loop, this replaces every {dir}: expected texts such as the longer-file
    // compare messages name the folder twice.
    auto inDir = [&](std::string text) {
        for (size_t at; (at = text.find("{dir}")) != std::string::npos;)
            text.replace(at, 5, dir.Path().string());
        return text;
    };
    // An empty outHas means "no requirement" rather than "must contain the empty string".
    if (!c.outHas.empty()) {
        EXPECT_NE(r.out.find(inDir(c.outHas)), std::string::npos) << r.out;
    }
    if (!c.errHas.empty()) {
        EXPECT_NE(r.err.find(inDir(c.errHas)), std::string::npos) << r.err;
    }
    // The pseudo-terminal test expects colour sequences such as \033[35m; with pipes, no ESC may
    // appear at all in stdout.
    EXPECT_EQ(r.out.find('\033'), std::string::npos) << "plain text when not on a terminal";
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << "no progress line when not on a terminal";
    // Together with the ListLineWithControlCharacters rows, this shows that ESC and BEL coming
    // from list files or the JIG reach the log only as escaped text like \x1B, never as raw bytes.
    EXPECT_EQ(RawControl(r.out), std::string::npos) << r.out;
    EXPECT_EQ(RawControl(r.err), std::string::npos) << r.err;
}

// 1000 bytes of 0x5A stand for the firmware update image. OutdatedFirmwareAsksForTheResetButton
// expects the count 1000 in the "Loaded to buffer bytes" line.
std::vector<uint8_t> FirmwareBytes() { return std::vector<uint8_t>(1000, 0x5A); }

// Command-line mistakes: each ends with status 2 and a message on stderr before any JIG work
// starts. --help and --version print to stdout with status 0, and the version text comes from
// BuildProgramVersion so it follows the build.
INSTANTIATE_TEST_SUITE_P(
    Usage, CliCommands,
    ::testing::Values(
        CliCase{"NoArguments", {}, 2, "", "Usage: zoltrav-jig-cli"},
        CliCase{"Help", {"--help"}, 0, "Usage: zoltrav-jig-cli", ""},
        CliCase{"Version", {"--version"}, 0, "zoltrav-jig-cli " + BuildProgramVersion() + "\n", ""},
        CliCase{"EmptyAssignedValue",
                {"--simulate", "--port=", "edid", "check"},
                2,
                "",
                "--port needs a non-empty value"},
        CliCase{"UnknownMode", {"--simulate", "flash", "check"}, 2, "", "unknown mode 'flash'"},
        CliCase{"MissingAction", {"--simulate", "edid"}, 2, "", "missing ACTION"},
        CliCase{"UnknownAction", {"--simulate", "edid", "erase"}, 2, "", "unknown action 'erase'"},
        CliCase{"ReadWithoutFile", {"--simulate", "edid", "read"}, 2, "", "read needs a FILE"},
        CliCase{
            "VerifyWithoutFile", {"--simulate", "edid", "verify"}, 2, "", "verify needs a FILE"},
        CliCase{"VerifyOfAMissingFile",
                {"--simulate", "edid", "verify", "/nonexistent/zjig.bin"},
                2,
                "",
                "no such file: /nonexistent/zjig.bin"},
        CliCase{"ReadTwiceWithWrite",
                {"--simulate", "edid", "write", "x.bin", "--read-twice"},
                2,
                "",
                "--read-twice belongs to read"},
        CliCase{"ExtraArgument",
                {"--simulate", "edid", "check", "x.bin"},
                2,
                "",
                "unexpected argument 'x.bin'"},
        CliCase{"UnknownOption",
                {"--simulate", "--verbose", "edid", "check"},
                2,
                "",
                "unknown option --verbose"},
        CliCase{"OptionWithoutValue",
                {"--simulate", "edid", "check", "--board"},
                2,
                "",
                "--board needs a value"},
        CliCase{"SimulateAndPort",
                {"--simulate", "--port", "/dev/ttyUSB0", "edid", "check"},
                2,
                "",
                "exclude each other"},
        CliCase{"SimulatedFirmwareWithoutSimulate",
                {"--sim-firmware", "X", "edid", "check"},
                2,
                "",
                "--sim-firmware needs --simulate"},
        CliCase{"UnknownSimulatedBench",
                {"--simulate", "--sim-bench", "garage", "edid", "check"},
                2,
                "",
                "unknown --sim-bench garage; one of: motherboard"},
        CliCase{"SimulatedBenchWithoutSimulate",
                {"--sim-bench", "nothing", "edid", "check"},
                2,
                "",
                "--sim-bench needs --simulate"},
        CliCase{"NoDataFolder",
                {"--simulate", "--data-dir", "/nonexistent/zjig", "edid", "check"},
                2,
                "",
                "no such folder"},
        CliCase{"BadCable",
                {"--simulate", "ene", "check", "--cable", "27"},
                2,
                "",
                "--cable takes 24, 25, 26, 28, 30, 32 or soldering"},
        CliCase{"CableWithoutCableList",
                {"--simulate", "nuvoton-jtag", "check", "--cable", "30"},
                2,
                "",
                "--cable needs a mode with a cable choice"},
        CliCase{"BoardWithoutList",
                {"--simulate", "mec", "check", "--board", "LA"},
                2,
                "",
                "--board needs a mode with a motherboard list"},
        CliCase{"SettingsInAModeWithout",
                {"--simulate", "edid", "settings"},
                2,
                "",
                "mode edid has no settings"},
        CliCase{"BadSeconds",
                {"--simulate", "keyboard", "--seconds", "soon"},
                2,
                "",
                "--seconds takes a number"},
        CliCase{"SecondsOutsideKeyboard",
                {"--simulate", "edid", "check", "--seconds", "1"},
                2,
                "",
                "--seconds belongs to the keyboard test"},
        CliCase{"KeyboardWithAction",
                {"--simulate", "keyboard", "read", "x"},
                2,
                "",
                "takes no action"},
        CliCase{"WriteOfAMissingFile",
                {"--simulate", "edid", "write", "/nonexistent/zjig.bin"},
                2,
                "",
                "no such file: /nonexistent/zjig.bin"}),
    [](const ::testing::TestParamInfo<CliCase>& info) { return info.param.name; });

// The simulated JIG answers M328_EPM240_v20 unless --sim-firmware says otherwise. With v19, the
// check is replaced by an update from M328_EPM240_v20.vss in the data folder, so the command ends
// with status 1 even when the update succeeds. Without that file in the folder, the log reports it
// missing and the status is still 1.
INSTANTIATE_TEST_SUITE_P(
    Simulator, CliCommands,
    ::testing::Values(
        // "Check connection" in EDID mode: the JIG is found and identified.
        CliCase{
            "EdidCheck", {"--simulate", "edid", "check"}, 0, "Mode selected --> EDID (LCD)\n", ""},
        CliCase{"EdidCheckIdentifiesTheJig",
                {"--simulate", "edid", "check"},
                0,
                "Version FW JIG M328_EPM240_v20\n",
                ""},
        // Another firmware: the update runs instead, and the command fails.
        CliCase{"OutdatedFirmwareIsUpdated",
                {"--simulate", "--sim-firmware", "M328_EPM240_v19", "--data-dir", "{dir}", "edid",
                 "check"},
                1,
                "UPDATE completed successfully.\n",
                "the firmware update ran instead",
                [](TempDir& d) { d.Write("M328_EPM240_v20.vss", FirmwareBytes()); }},
        CliCase{"OutdatedFirmwareAsksForTheResetButton",
                {"--simulate", "--sim-firmware", "M328_EPM240_v19", "--data-dir", "{dir}", "edid",
                 "check"},
                1,
                "Loaded to buffer bytes (dec): 1000\n",
                "Please push reset button!\n",
                [](TempDir& d) { d.Write("M328_EPM240_v20.vss", FirmwareBytes()); }},
        CliCase{"OutdatedFirmwareWithoutImage",
                {"--simulate", "--sim-firmware", "M328_EPM240_v19", "--data-dir", "{dir}", "edid",
                 "check"},
                1,
                "Not found FW update file: M328_EPM240_v20.vss\n",
                ""}),
    [](const ::testing::TestParamInfo<CliCase>& info) { return info.param.name; });

// compare and inspect work on files alone: no JIG is opened (none is
// attached where the suite runs, and none is simulated), nor are its lines
// printed.
std::vector<uint8_t> FileImage(size_t size, size_t erasedFrom) {
    // Erased flash reads 0xFF, so the tail from erasedFrom on is left at 0xFF. The data before it
    // uses (i*13+5)|1; the |1 makes each byte odd and so never 0x00. Examples: i=0 gives 5, i=1
    // gives 18|1 = 19.
    std::vector<uint8_t> image(size, 0xFF);
    for (size_t i = 0; i < erasedFrom; ++i) image[i] = static_cast<uint8_t>(i * 13 + 5) | 1;
    return image;
}
void WriteEqualFiles(TempDir& d) {
    // Two identical 4096-byte files, for the "same (4096 bytes)" row and as inputs to the inspect
    // and missing-file rows.
    d.Write("a.bin", FileImage(4096, 3000));
    d.Write("b.bin", FileImage(4096, 3000));
}
void WriteDifferingFiles(TempDir& d) {
    // b.bin gets two changes, both inside the data part below 3000.
    auto b = FileImage(4096, 3000);
    // Flips one bit at 0x80, which is one range of one byte.
    b[0x80] ^= 0x01;
    // Zeroes 0x1F0 to 0x1FF. Since every data byte is odd, all 16 really change. Together with
    // 0x80 that gives 2 ranges and 1 + 16 = 17 bytes, as CompareDifferingFiles expects.
    for (size_t i = 0x1F0; i <= 0x1FF; ++i) b[i] = 0x00;
    d.Write("a.bin", FileImage(4096, 3000));
    d.Write("b.bin", b);
}
// b.bin: a.bin and 4 more bytes.
void WriteLongerFile(TempDir& d) {
    // Equal content over the first 4096 bytes plus 4 bytes more, so b.bin is 4100 bytes against
    // 4096 and no byte in the shared part differs.
    auto b = FileImage(4096, 3000);
    b.insert(b.end(), {1, 2, 3, 4});
    d.Write("a.bin", FileImage(4096, 3000));
    d.Write("b.bin", b);
}
// a.bin: longer than b.bin, and its first byte differs.
void WriteLongerDifferingFile(TempDir& d) {
    auto a = FileImage(4096, 3000);
    // Flipping bit 7 of byte 0 gives the single range at 0x00000.
    a[0] ^= 0x80;
    // The added byte makes a.bin 4097 bytes. Only the shared 4096 are compared, so this byte is
    // reported as length, not as a difference.
    a.push_back(0xFF);
    d.Write("a.bin", a);
    d.Write("b.bin", FileImage(4096, 3000));
}
// Builds the expected inspect output with the same fingerprint and content functions the program
// uses, so the test follows their format: the fingerprint line, directly followed by the content
// line.
std::string InspectLines(const std::vector<uint8_t>& image) {
    return FingerprintLine(FingerprintOf(image.data(), image.size())) +
           ContentLine(AnalyseImage(image.data(), image.size()));
}

// compare and inspect work without a JIG. InspectFirmware even passes --port with a device that
// does not exist and still expects status 0. A missing or unreadable file ends compare with 2 but
// inspect with 1; misuse of arguments ends either with 2.
INSTANTIATE_TEST_SUITE_P(
    WithoutAJig, CliCommands,
    ::testing::Values(
        CliCase{"CompareEqualFiles",
                {"compare", "{dir}/a.bin", "{dir}/b.bin"},
                0,
                "The files are the same (4096 bytes).\n",
                "",
                WriteEqualFiles},
        CliCase{"CompareDifferingFiles",
                {"compare", "{dir}/a.bin", "{dir}/b.bin"},
                1,
                "The files differ in 2 ranges (17 bytes):\n"
                "  0x00080 (1 byte)\n"
                "  0x001F0-0x001FF (16 bytes)\n",
                "",
                WriteDifferingFiles},
        CliCase{"CompareWithALongerFile",
                {"compare", "{dir}/a.bin", "{dir}/b.bin"},
                1,
                "The first 4096 bytes of the files are the same.\n"
                "{dir}/b.bin is longer than {dir}/a.bin by 4 bytes (4100 against 4096); only the "
                "first 4096 bytes were compared.\n",
                "",
                WriteLongerFile},
        CliCase{"CompareALongerDifferingFile",
                {"compare", "{dir}/a.bin", "{dir}/b.bin"},
                1,
                "The files differ in 1 range (1 byte):\n"
                "  0x00000 (1 byte)\n"
                "{dir}/a.bin is longer than {dir}/b.bin by 1 byte (4097 against 4096); only the "
                "first 4096 bytes were compared.\n",
                "",
                WriteLongerDifferingFile},
        CliCase{"CompareAMissingFile",
                {"compare", "{dir}/a.bin", "{dir}/missing.bin"},
                2,
                "",
                "zoltrav-jig-cli: cannot read {dir}/missing.bin: No such file or directory\n",
                WriteEqualFiles},
        CliCase{"CompareOneFile", {"compare", "a.bin"}, 2, "", "compare needs two files"},
        CliCase{"CompareThreeFiles",
                {"compare", "a.bin", "b.bin", "c.bin"},
                2,
                "",
                "unexpected argument 'c.bin'"},
        CliCase{"CompareWithAModesChoice",
                {"compare", "a.bin", "b.bin", "--board", "LA"},
                2,
                "",
                "compare works on files alone and takes no --board"},
        CliCase{"InspectFirmware",
                {"--port", "/nonexistent/ttyUSB9", "inspect", "{dir}/a.bin"},
                0,
                InspectLines(FileImage(4096, 3000)),
                "",
                WriteEqualFiles},
        CliCase{"InspectAnErasedImage",
                {"inspect", "{dir}/a.bin"},
                0,
                "Content: all 4096 bytes are FFh, the image reads as erased: if the chip holds "
                "firmware, a contact may not touch.\n",
                "",
                [](TempDir& d) { d.Write("a.bin", std::vector<uint8_t>(4096, 0xFF)); }},
        CliCase{"InspectAMissingFile",
                {"inspect", "{dir}/missing.bin"},
                1,
                "",
                "zoltrav-jig-cli: cannot read {dir}/missing.bin: No such file or directory\n"},
        CliCase{"InspectAFolder",
                {"inspect", "{dir}"},
                1,
                "",
                "zoltrav-jig-cli: cannot read {dir}: it is a folder, not a file\n"},
        CliCase{"InspectWithoutFile", {"inspect"}, 2, "", "inspect needs a FILE"}),
    [](const ::testing::TestParamInfo<CliCase>& info) { return info.param.name; });

// Whole operations as a technician runs them, on the simulated JIG with the
// example lists beside the program; the bench decides what answers.
const std::vector<std::string> kEneBoard = {"--board", "LA-8681P", "--cable", "30"};
// Joins two argument lists, head first. Example: Args({"--simulate", "ene", "settings"},
// kEneBoard) gives "--simulate ene settings --board LA-8681P --cable 30", which also shows that
// options may follow the action.
std::vector<std::string> Args(std::vector<std::string> head,
                              const std::vector<std::string>& tail = {}) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}
void WriteImage(TempDir& d) {
    // 70000 bytes, shorter than the 131072-byte chips used in the fingerprint table, so writes of
    // it cover only part of a chip.
    std::vector<uint8_t> image(70000);
    // No |1 here, unlike FileImage. The pattern repeats every 256 bytes.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + 5);
    d.Write("image.bin", image);
}
// An EEPROM image: 256 bytes (a longer file with data past them is refused).
void WriteEdidImage(TempDir& d) {
    // Exactly 256 bytes, the size the EDID write takes. A longer file with data past 256 is
    // refused, so this one stays at that size.
    std::vector<uint8_t> image(256);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + 5);
    d.Write("image.bin", image);
}

// The ENE example list with a first line whose board name carries a screen
// clear and a window title sequence.
void WriteListWithControlCharacters(TempDir& d) {
    // --data-dir points the program at this folder, so this file replaces the example ENE list.
    // The first board name carries ESC [2J and an OSC sequence ending in BEL. The second line
    // gives the list a further entry for the choice-error row to print.
    d.Write("MB connection ENE.txt",
            std::string("LA-8681P \x1B[2J\x1B]0;x\x07 (JKB1) KSO3=18 KSI4=5 KSI7=2 KSI6=3 KSI5=6\n"
                        "Example board B (JKB1) KSO3=24 KSI4=11 KSI7=8 KSI6=9 KSI5=12\n"));
}

// Full operations on the simulated benches. --mirrored on the default straight-cable bench fails
// with status 1, but succeeds on motherboard-mirrored-cable. The control-character rows expect ESC
// and BEL shown as \x1B and \x07 text in stdout and stderr, which the RawControl checks in the
// test body back up. The firmware answer with trailing controls still gets its version printed,
// but the command ends with status 1.
INSTANTIATE_TEST_SUITE_P(
    EndToEnd, CliCommands,
    ::testing::Values(
        CliCase{"EneSettings", Args({"--simulate", "ene", "settings"}, kEneBoard), 0,
                "Settings sent successfully!\n", ""},
        CliCase{"EneRead", Args({"--simulate", "ene", "read", "{dir}/chip"}, kEneBoard), 0,
                "Reading completed successfully.\n", ""},
        CliCase{"EneWriteAndVerify",
                Args({"--simulate", "ene", "write", "{dir}/image.bin"}, kEneBoard), 0,
                "Writing and verify is OK !\n", "", WriteImage},
        CliCase{"EneMirroredBoxOnAStraightCable",
                Args({"--simulate", "ene", "check", "--mirrored"}, kEneBoard), 1,
                " No connection to the KB90XX!\n", ""},
        // Text from a list file or from the JIG never drives the terminal.
        CliCase{"ListLineWithControlCharacters",
                Args({"--simulate", "--data-dir", "{dir}", "ene", "settings"}, kEneBoard), 0,
                "\nLA-8681P \\x1B[2J\\x1B]0;x\\x07 (JKB1) KSO3=18", "",
                WriteListWithControlCharacters},
        CliCase{"ListLinesWithControlCharactersInAChoiceError",
                {"--simulate", "--data-dir", "{dir}", "ene", "settings", "--board", "LA-0000",
                 "--cable", "30"},
                2,
                "",
                "  LA-8681P \\x1B[2J\\x1B]0;x\\x07 (JKB1)",
                WriteListWithControlCharacters},
        CliCase{"FirmwareAnswerWithControlCharacters",
                {"--simulate", "--sim-firmware", "M328_EPM240_v20\x1B[2J\x07\r", "--data-dir",
                 "{dir}", "edid", "check"},
                1,
                "Version FW JIG M328_EPM240_v20",
                ""},
        CliCase{"EneOnAMirroredCable",
                Args({"--simulate", "--sim-bench", "motherboard-mirrored-cable", "ene", "check",
                      "--mirrored"},
                     kEneBoard),
                0, "Embedded Debug Version ID = ", ""},
        CliCase{"EneSoldered",
                {"--simulate", "--sim-bench", "motherboard-soldered", "ene", "check", "--board",
                 "LA-8681P", "--cable", "soldering"},
                0,
                "The user chose programming with wire soldering!\n",
                ""},
        CliCase{"EneWithNothingAttached",
                Args({"--simulate", "--sim-bench", "nothing", "ene", "check"}, kEneBoard), 1,
                " Motherboard is connected / powered ?\n", ""},
        CliCase{"ExternalEneRead",
                {"--simulate", "--sim-bench", "external-ene-mirrored", "external-ene", "read",
                 "{dir}/ext"},
                0,
                "Reading completed successfully.\n",
                ""},
        CliCase{"ExternalEneWithoutTheBoard",
                {"--simulate", "external-ene", "check"},
                1,
                " External board not found/connected!\n",
                ""},
        CliCase{"NuvotonSpiCheck",
                {"--simulate", "nuvoton-spi", "check"},
                0,
                "ID FLASH EFh 4012h\n",
                ""},
        CliCase{"NuvotonSpiRead",
                {"--simulate", "nuvoton-spi", "read", "{dir}/npce"},
                0,
                "Reading completed successfully.\n",
                ""},
        CliCase{"NuvotonSpiWriteAndVerify",
                {"--simulate", "nuvoton-spi", "write", "{dir}/image.bin"},
                0,
                "Nuvoton chip is programmed succesfully!\n",
                "",
                WriteImage},
        CliCase{"NuvotonSpiWithNothingAttached",
                {"--simulate", "--sim-bench", "nothing", "nuvoton-spi", "read", "{dir}/npce"},
                1,
                " Reading ID -> FFFFFF\n",
                ""},
        CliCase{"ExternalNuvotonCheck",
                {"--simulate", "--sim-bench", "external-nuvoton", "external-nuvoton", "check"},
                0,
                "Communication with NPCE installed.\n",
                ""},
        CliCase{"ExternalNuvotonRead",
                {"--simulate", "--sim-bench", "external-nuvoton", "external-nuvoton", "read",
                 "{dir}/ext"},
                0,
                "Reading completed successfully.\n",
                ""},
        CliCase{"ExternalNuvotonWriteAndVerify",
                {"--simulate", "--sim-bench", "external-nuvoton", "external-nuvoton", "write",
                 "{dir}/image.bin"},
                0,
                "Nuvoton chip is programmed succesfully!\n",
                "",
                WriteImage},
        CliCase{"ExternalNuvotonWithoutTheBoard",
                {"--simulate", "external-nuvoton", "check"},
                1,
                " External board not found/connected!\n",
                ""},
        CliCase{
            "EdidRead", {"--simulate", "edid", "read", "{dir}/panel"}, 0, "Save completed.\n", ""},
        CliCase{"EdidWrite",
                {"--simulate", "edid", "write", "{dir}/image.bin"},
                0,
                "Writing data to EEPROM is completed successfully.\n\n",
                "",
                WriteEdidImage},
        CliCase{"KeyboardForHalfASecond",
                {"--simulate", "keyboard", "--seconds", "0.5"},
                0,
                "Keyboard testing stop.\n",
                ""}),
    [](const ::testing::TestParamInfo<CliCase>& info) { return info.param.name; });

// ITE on the simulated benches: the generic 128 KB chip of the example
// board, the 0x8386, the IT8580 and the external ITE board.
const std::vector<std::string> kIteBoard = {"--board", "Example ITE board A", "--cable", "30"};
// The loop always writes the first 70000 bytes, so size must be at least 70000; the rows use
// 70000, 131072 and 196608. dataAtTheEnd puts 0x00 in the last byte, so the part past a
// 131072-byte chip is not all FFh. IteWriteOfDataBeyondTheChip relies on that: 196608 = 131072 +
// 65536.
void WriteIteImage(TempDir& d, size_t size, bool dataAtTheEnd) {
    std::vector<uint8_t> image(size, 0xFF);
    for (size_t i = 0; i < 70000; ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
    if (dataAtTheEnd) image.back() = 0x00;
    d.Write("image.bin", image);
}

// ITE: the default bench answers ID 8519 rev 01; other benches present the 0x8386 (192 KB), the
// IT8580 and the external board. Oversized files whose tail holds data are refused before anything
// is erased, with status 1.
INSTANTIATE_TEST_SUITE_P(
    IteEndToEnd, CliCommands,
    ::testing::Values(
        CliCase{"IteCheck", Args({"--simulate", "ite", "check"}, kIteBoard), 0,
                "Received ITE ID  -> 8519 rev -> 01\n", ""},
        CliCase{"IteRead", Args({"--simulate", "ite", "read", "{dir}/chip"}, kIteBoard), 0,
                "Reading, please wait ... complete.\n", ""},
        CliCase{"IteWriteAndVerify",
                Args({"--simulate", "ite", "write", "{dir}/image.bin"}, kIteBoard), 0,
                "The data is the same!\n", "", [](TempDir& d) { WriteIteImage(d, 70000, false); }},
        CliCase{
            "IteWriteOfDataBeyondTheChip",
            Args({"--simulate", "ite", "write", "{dir}/image.bin"}, kIteBoard), 1,
            "The file is 196608 bytes; this chip takes 131072 bytes and the rest of the file is "
            "not empty (not FFh). Nothing was erased or written.\n",
            "", [](TempDir& d) { WriteIteImage(d, 196608, true); }},
        CliCase{
            "Ite8386Read",
            Args({"--simulate", "--sim-bench", "motherboard-ite-8386", "ite", "read", "{dir}/chip"},
                 kIteBoard),
            0, "INFO. Size embedded FLASH EC 192KB!\n", ""},
        CliCase{"It8580Write",
                Args({"--simulate", "--sim-bench", "motherboard-ite-8580", "ite", "write",
                      "{dir}/image.bin"},
                     kIteBoard),
                0, "Verify, please wait ... complete.\n", "",
                [](TempDir& d) { WriteIteImage(d, 131072, false); }},
        CliCase{"IteMirroredBoxOnAStraightCable",
                Args({"--simulate", "ite", "check", "--mirrored"}, kIteBoard), 1,
                " ITE we do not respond!\n Check the connection and settings.\n MB powered? (00)\n",
                ""},
        CliCase{"IteOnAMirroredCable",
                Args({"--simulate", "--sim-bench", "motherboard-mirrored-cable", "ite", "check",
                      "--mirrored"},
                     kIteBoard),
                0, "Received ITE ID  -> 8519 rev -> 01\n", ""},
        CliCase{
            "IteWithNothingAttached",
            Args({"--simulate", "--sim-bench", "nothing", "ite", "read", "{dir}/chip"}, kIteBoard),
            1, "MB powered? (00)\n", ""},
        CliCase{"ExternalIteWrite",
                {"--simulate", "--sim-bench", "external-ite", "external-ite", "write",
                 "{dir}/image.bin"},
                0,
                "The data is the same!\n",
                "",
                [](TempDir& d) { WriteIteImage(d, 70000, false); }},
        CliCase{"ExternalIteWithoutTheBoard",
                {"--simulate", "external-ite", "check"},
                1,
                " External board not found/connected!\n",
                ""}),
    [](const ::testing::TestParamInfo<CliCase>& info) { return info.param.name; });

// The MEC mode: the chip and the region chosen from the example chip list.
INSTANTIATE_TEST_SUITE_P(
    Mec, CliCommands,
    ::testing::Values(
        CliCase{"MecCheck",
                {"--simulate", "mec", "check"},
                0,
                "--> Erase and Write boot allowed.\n",
                ""},
        CliCase{"MecWithNothingAttached",
                {"--simulate", "--sim-bench", "nothing", "mec", "check"},
                1,
                "*** Invalid JTAG ID MEC ! ***\n",
                ""},
        CliCase{"MecReadFlashAndInfo",
                {"--simulate", "mec", "read", "{dir}/mec.bin", "--mec-chip", "A256", "--mec-region",
                 "flash+info"},
                0,
                "Reading FLASH complete.\nReading INFO complete.\n",
                ""},
        CliCase{"MecWrite",
                {"--simulate", "mec", "write", "{dir}/image.bin", "--mec-chip", "B128"},
                0,
                "WRITE FLASH ... complete.\nVerify data ...\ncomplete.\n",
                "",
                WriteImage},
        CliCase{"MecReadWithoutChip",
                {"--simulate", "mec", "read", "{dir}/mec.bin"},
                1,
                "\n Please select chip MEC!\n",
                ""},
        CliCase{"MecChipNotInTheList",
                {"--simulate", "mec", "check", "--mec-chip", "MEC9999"},
                2,
                "",
                "no MEC chip contains \"MEC9999\""},
        CliCase{
            "MecRegionTheChipLacks",
            {"--simulate", "mec", "read", "{dir}/x", "--mec-chip", "B128", "--mec-region", "info"},
            2,
            "",
            "has no information block"},
        CliCase{"MecBadRegion",
                {"--simulate", "mec", "check", "--mec-chip", "A", "--mec-region", "all"},
                2,
                "",
                "--mec-region takes flash, flash+info or info"},
        CliCase{"MecRegionWithoutChip",
                {"--simulate", "mec", "check", "--mec-region", "info"},
                2,
                "",
                "--mec-region needs --mec-chip"},
        CliCase{"MecChipInAnotherMode",
                {"--simulate", "edid", "check", "--mec-chip", "A"},
                2,
                "",
                "--mec-chip belongs to mode mec"}),
    [](const ::testing::TestParamInfo<CliCase>& info) { return info.param.name; });

// Nuvoton JTAG: the settings, the check with its script, then READ or WRITE,
// in one call.
const std::vector<std::string> kNuvBoard = {"--board", "JKB1"};
// Copies the Nuvoton list from the source tree's data folder. With --data-dir set to the temporary
// folder, the program looks there for the list as well as for NUVOTON.vss, so both must be
// present.
void NuvotonFiles(TempDir& d, const std::string& script) {
    std::filesystem::copy_file(
        std::filesystem::path(ZJIG_SOURCE_DIR) / "data" / "MB connection NUVOTON.txt",
        d / "MB connection NUVOTON.txt");
    // The script text is written exactly as given, so line endings in it are under the caller's
    // control.
    d.Write("NUVOTON.vss", script);
}

// Nuvoton JTAG runs the settings, the connection check and its script, then the read or write, all
// in one call. When the check or the script fails, stdout shows where and stderr says the
// requested action did not run, with status 1.
INSTANTIATE_TEST_SUITE_P(
    NuvotonJtag, CliCommands,
    ::testing::Values(
        CliCase{"Check", Args({"--simulate", "nuvoton-jtag", "check"}, kNuvBoard), 0,
                "I`m ready to READ or WRITE.\n", ""},
        CliCase{"Read", Args({"--simulate", "nuvoton-jtag", "read", "{dir}/chip"}, kNuvBoard), 0,
                "Reading completed successfully.\n", ""},
        CliCase{"Write",
                Args({"--simulate", "nuvoton-jtag", "write", "{dir}/image.bin"}, kNuvBoard), 0,
                "Write complete! ", "", WriteImage},
        CliCase{"NothingAttached",
                Args({"--simulate", "--sim-bench", "nothing", "nuvoton-jtag", "read", "{dir}/chip"},
                     kNuvBoard),
                1, "Wrong ID. Break.\n", "the connection check failed; read did not run"},
        CliCase{
            "ABadScriptStopsTheWrite",
            Args({"--simulate", "--data-dir", "{dir}", "nuvoton-jtag", "write", "{dir}/image.bin"},
                 kNuvBoard),
            1, "NUVOTON.vss line 1: the line has no carriage return", "write did not run",
            [](TempDir& d) {
                // The image is written too, so the only failure left is the script, not a missing
                // FILE.
                WriteImage(d);
                NuvotonFiles(d, "i 0A\n");
            }}),
    [](const ::testing::TestParamInfo<CliCase>& info) { return info.param.name; });

// A log reader that goes away does not end the program in the middle of an
// operation: the firmware update still runs to its end.
TEST(CliProcess, RunsToTheEndWhenTheLogReaderIsGone) {
    // The update image must be in the folder, so the update has something to run to completion
    // with.
    TempDir dir;
    // Same setup as OutdatedFirmwareIsUpdated.
    dir.Write("M328_EPM240_v20.vss", FirmwareBytes());
    // The only difference from the table rows is true as the second argument to RunCli.
    const CliResult r = RunCli({"--simulate", "--sim-firmware", "M328_EPM240_v19", "--data-dir",
                                dir.Path().string(), "edid", "check"},
                               true);
    // Status 1 and the stderr message are those of a finished update, showing the process was not
    // cut short.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("the firmware update ran instead"), std::string::npos) << r.err;
}

// A list missing from the data folder: the log names the folder it was
// looked for in, and the operation fails.
TEST(CliProcess, MissingListNamesTheDataFolder) {
    // An empty folder used as the data folder, so MB connection ENE.txt is not found there.
    TempDir dir;
    const CliResult r = RunCli({"--simulate", "--data-dir", dir.Path().string(), "ene", "read",
                                (dir / "chip").string(), "--board", "LA-8681P", "--cable", "30"});
    // Any non-zero status is accepted; the check is that the read fails.
    EXPECT_NE(r.status, 0) << r.out;
    // The log names the folder searched and how to choose another, with the path exactly as passed
    // to --data-dir.
    EXPECT_NE(r.out.find("Not found file: MB connection ENE.txt\nLooked in: " +
                         dir.Path().string() + " (choose another folder with --data-dir)\n"),
              std::string::npos)
        << r.out;
    // The read saves to FILE with .bin added (as chip.bin in CliReadTwice shows), so no chip.bin
    // means nothing was saved.
    EXPECT_FALSE(std::filesystem::exists(dir / "chip.bin"));
}

}  // namespace
}  // namespace zjig::test

namespace zjig::test {
namespace {

// A file's bytes.
std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
    // Binary mode, so no byte is altered on platforms that translate line endings.
    std::ifstream in(path, std::ios::binary);
    // Reads to end of file. If the file cannot be opened the stream yields nothing, and the result
    // is an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The fingerprint line alone, for writes, where no content line follows.
std::string LineOf(const std::vector<uint8_t>& image) {
    return FingerprintLine(FingerprintOf(image.data(), image.size()));
}

// The fingerprint line after a read names the simulated chip's content, and
// after a write that verified the image as written (the file padded with
// 0xFF to the chip's size), in every family; after a read, the content line
// of that image follows it.
TEST(CliFingerprint, EveryFamilysReadAndVerifiedWrite) {
    // Takes a copy cut, or padded with zeros, to n bytes. It is used to compare the MEC read of
    // chip B128 with the first 131072 bytes of the default MEC flash.
    auto prefix = [](std::vector<uint8_t> v, size_t n) {
        v.resize(n);
        return v;
    };
    // One row per family. chip is what the simulated bench holds and what the read must save.
    const struct {
        const char* name;
        std::vector<std::string> read;   // {file} stands for the file
        std::vector<uint8_t> chip;       // what the read must find
        std::vector<std::string> write;  // empty: the family's write does not verify
        // The chip size the write pads the file to with 0xFF; 0 where write is empty.
        size_t writeSize;
    } cases[] = {
        {"ene", Args({"--simulate", "ene", "read", "{file}"}, kEneBoard), sim::DefaultEneFlash(),
         Args({"--simulate", "ene", "write", "{file}"}, kEneBoard), 131072},
        {"edid",
         {"--simulate", "edid", "read", "{file}"},
         [] {
             // Copied into a vector so it can be compared with FileBytes and passed to the
             // fingerprint functions.
             const auto e = sim::DefaultPanelEdid();
             return std::vector<uint8_t>(e.begin(), e.end());
         }(),
         {"--simulate", "edid", "write", "{file}"},
         256},
        {"nuvoton-spi",
         {"--simulate", "nuvoton-spi", "read", "{file}"},
         sim::DefaultNpceFlash(),
         {"--simulate", "nuvoton-spi", "write", "{file}"},
         131072},
        {"ite", Args({"--simulate", "ite", "read", "{file}"}, kIteBoard),
         sim::DefaultIteFlash(131072), Args({"--simulate", "ite", "write", "{file}"}, kIteBoard),
         131072},
        {"nuvoton-jtag",
         Args({"--simulate", "nuvoton-jtag", "read", "{file}"}, kNuvBoard),
         sim::DefaultNuvJtagFlash(),
         {},
         0},
        {"mec",
         {"--simulate", "mec", "read", "{file}", "--mec-chip", "B128"},
         prefix(sim::DefaultMecFlash(), 131072),
         {"--simulate", "mec", "write", "{file}", "--mec-chip", "B128"},
         131072},
    };
    // Every family runs in one test, so a failing ASSERT stops the rest of the families as well.
    for (const auto& c : cases) {
        // Failures name the family they belong to.
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = (dir / "chip.bin").string();
        // Replaces only arguments that are exactly {file}, not text inside them.
        auto with = [&](std::vector<std::string> args) {
            for (auto& a : args)
                if (a == "{file}") a = file;
            return args;
        };
        // Read first: the saved file must equal the bench's chip.
        const CliResult read = RunCli(with(c.read), false, 60);
        // Without a successful read, the byte and fingerprint checks would compare against
        // nothing.
        ASSERT_EQ(read.status, 0) << read.out << read.err;
        EXPECT_EQ(FileBytes(file), c.chip);
        // The fingerprint line must be directly followed by the content line of the same bytes.
        EXPECT_NE(
            read.out.find(LineOf(c.chip) + ContentLine(AnalyseImage(c.chip.data(), c.chip.size()))),
            std::string::npos)
            << read.out;
        // nuvoton-jtag has no write here (empty list), so only its read is checked.
        if (c.write.empty()) continue;

        // A file shorter than the chip, of its own pattern.
        std::vector<uint8_t> image(std::min<size_t>(c.writeSize, 70000));
        // A pattern of its own (i*7+3), so the written fingerprint cannot match the one from the
        // earlier read by chance.
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
        // Overwrites the file just read, so the write sends this new image.
        dir.Write("chip.bin", image);
        const CliResult write = RunCli(with(c.write), false, 60);
        ASSERT_EQ(write.status, 0) << write.out << write.err;
        // Pads the expected image with 0xFF to the chip size: the verified chip holds the file
        // followed by erased bytes. For EDID, 256 to 256 adds nothing.
        image.resize(c.writeSize, 0xFF);
        EXPECT_NE(write.out.find(LineOf(image)), std::string::npos) << write.out;
    }
}

}  // namespace
}  // namespace zjig::test

namespace zjig::test {
namespace {

// verify in every family that reads: the chip against what a read saved
// (equal), then against that file with one byte changed (one range).
TEST(CliVerify, EveryFamilyThatReads) {
    // One row per family that can read. verify is checked against the file that family's own read
    // saved.
    const struct {
        const char* name;
        std::vector<std::string> args;  // ACTION and FILE follow MODE at [1]
    } cases[] = {
        {"ene", Args({"--simulate", "ene"}, kEneBoard)},
        {"edid", {"--simulate", "edid"}},
        {"nuvoton-spi", {"--simulate", "nuvoton-spi"}},
        {"ite", Args({"--simulate", "ite"}, kIteBoard)},
        {"nuvoton-jtag", Args({"--simulate", "nuvoton-jtag"}, kNuvBoard)},
        {"mec", {"--simulate", "mec", "--mec-chip", "B128"}},
    };
    // Each family gets its own folder and chip.bin.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = (dir / "chip.bin").string();
        // Puts ACTION and FILE at index 2, right after MODE. Example: {"--simulate", "ene",
        // "--board", ...} becomes {"--simulate", "ene", "read", file, "--board", ...}.
        auto run = [&](const char* action) {
            std::vector<std::string> args = c.args;
            args.insert(args.begin() + 2, {action, file});
            return RunCli(args, false, 60);
        };
        // The read gives a file known to equal the chip, so the first verify has to report the two
        // as the same.
        ASSERT_EQ(run("read").status, 0);
        std::vector<uint8_t> image = FileBytes(file);
        // Byte 0x80 must exist for the change below; the EDID read of 256 bytes meets this.
        ASSERT_GT(image.size(), 0x80u);

        const CliResult same = run("verify");
        EXPECT_EQ(same.status, 0) << same.out << same.err;
        EXPECT_NE(same.out.find("The chip and the file are the same.\n"), std::string::npos)
            << same.out;

        // Flips bit 4 of one byte, which gives exactly one range of one byte at 0x00080.
        image[0x80] ^= 0x10;
        dir.Write("chip.bin", image);
        const CliResult differs = run("verify");
        // Status 1 for a mismatch, the same as other operations that ran and failed.
        EXPECT_EQ(differs.status, 1) << differs.out << differs.err;
        EXPECT_NE(differs.out.find("The chip and the file differ in 1 range (1 byte):\n"
                                   "  0x00080 (1 byte)\n"),
                  std::string::npos)
            << differs.out;
        // The message is the check: verify must not rewrite FILE from the chip.
        EXPECT_EQ(FileBytes(file), image) << "FILE is only read";
        // No helper file named after FILE with .verify.tmp may be left behind.
        EXPECT_FALSE(std::filesystem::exists(file + ".verify.tmp"));

        // The chip still holds what it held: the verify against the changed
        // file neither wrote nor erased it.
        image[0x80] ^= 0x10;
        // The file is written back as the read saved it.
        dir.Write("chip.bin", image);
        // Status 0 proves the chip kept its content through the differing verify.
        EXPECT_EQ(run("verify").status, 0);
    }
}

// read --read-twice keeps FILE only when the two reads agree: a steady chip,
// and one behind a loose data contact that flips a bit on every second read.
TEST(CliReadTwice, KeepsTheFileOnlyWhenBothReadsAgree) {
    // Two benches: a steady one, and one whose loose contact makes the two reads differ in one
    // byte.
    const struct {
        const char* name;
        const char* bench;
        int status;
        const char* outHas;
    } cases[] = {
        {"steady contact", "motherboard", 0, "Both reads agree; saved as "},
        {"loose contact", "motherboard-loose-contact", 1,
         "The two reads differ in 1 range (1 byte):\n"},
    };
    // Each bench gets a fresh folder, so what is left in it is only what this run produced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // FILE is given as "chip" with no extension.
        const CliResult r = RunCli(Args({"--simulate", "--sim-bench", c.bench, "ene", "read",
                                         (dir / "chip").string(), "--read-twice"},
                                        kEneBoard),
                                   false, 60);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
        // Collects every name left in the folder, temporary files included.
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            left.push_back(e.path().filename().string());
        if (c.status == 0) {
            // The saved name gets .bin added, and nothing else may be left beside it.
            EXPECT_EQ(left, std::vector<std::string>{"chip.bin"});
            // Both reads agreed, so the file holds the bench's default ENE flash.
            EXPECT_EQ(FileBytes(dir / "chip.bin"), sim::DefaultEneFlash());
        } else {
            // When the reads differ, the folder must be empty: no chip.bin and no partial or
            // temporary file.
            EXPECT_EQ(left, std::vector<std::string>{}) << "no file under the name, no leftovers";
        }
    }
}

}  // namespace
}  // namespace zjig::test
