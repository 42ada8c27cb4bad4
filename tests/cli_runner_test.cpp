// The command-line front end in process: the order of its steps through the
// window's handlers, its exit statuses and its terminal output, on a
// simulated JIG with small stand-ins for the subsystems it drives.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <atomic>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/jig_open.h"
#include "app/main_form.h"
#include "app/operation.h"
#include "cli/command.h"
#include "cli/runner.h"
#include "cli/terminal_ui.h"
#include "chips/ene/ene.h"
#include "compose/subsystems.h"
#include "keyboard/keyboard_test.h"
#include "link/jig_link.h"
#include "sim/bench.h"
#include "sim/ene/sim_ene.h"
#include "tests/support/fixture.h"
#include "tests/support/terminal_rig.h"

namespace zjig::test {
namespace {

using namespace std::chrono_literals;
using cli::TerminalUi;

// The front end with the small stand-ins below instead of the example data,
// without the backup.
struct CliBench : TerminalRig {
    // Both tests that check colour and the progress line pass their own Streams; the others take
    // the defaults. The two false flags are fixed for every bench.
    explicit CliBench(TerminalUi::Streams streams = {})
        : TerminalRig(Setup{streams, false, false}) {}

    // The mutex guards events against calls from more than one thread. The vector keeps the calls
    // in order, so tests can compare the whole sequence at once.
    void Event(const std::string& e) {  // records what the stand-ins saw
        std::lock_guard lock(eventsMutex);
        events.push_back(e);
    }

    // Stand-ins for the board wiring: a motherboard list, the two list
    // handlers keeping the send button's state, and a settings transfer that
    // opens the link and records what it was given.
    void FakeWiring(bool settingsSucceed = true) {
        // Both families are marked built, so the runner accepts the ene and ite modes without the
        // real wiring.
        for (const char* id : {"ene", "ite"}) {
            Family* f = p().families.Edit(id);
            f->built = true;
            // id points to a string literal, so capturing the pointer stays valid. The family is
            // upper-cased so the event reads "list ENE". Index 0 is a placeholder, so no board
            // counts as chosen until --board selects one of the two real lines.
            f->onSelect = [this, id](Program& p) {
                std::string family = id;
                for (auto& ch : family) ch = static_cast<char>(std::toupper(ch));
                Event("list " + family);
                p.form.SetItems("ComboBox_MB",
                                {"Select MB", "BOARD-A KSO3=1 KSI4=2",
                                 "LA-8681P (JKB1) KSO3=18 KSI4=5 KSI7=2 KSI6=3 KSI5=6"});
                p.form.SetItemIndex("ComboBox_MB", 0);
                ApplyUiState(p, UiState::EneIteOn);
                return true;
            };
        }
        // The send button is enabled only when both lists are past their placeholder at index 0.
        // For example, a board at index 2 with the cable still at 0 keeps it disabled, which is
        // the refusal BoardChoiceErrors expects when --board is left out.
        auto update = [](Program& p) {
            p.form.SetEnabled("BitBtn_SendSettings", p.form.ItemIndex("ComboBox_MB") > 0 &&
                                                         p.form.ItemIndex("ComboBox_FFC") > 0);
        };
        // Records the whole chosen line, not the --board text. "LA-8681P" becomes "board LA-8681P
        // (JKB1) KSO3=18 ...", as ReadMakesTheChoicesSendsSettingsThenReads expects.
        p().handlers.On(Event::BoardChosen, [this, update](Program& p) {
            Event("board " + p.form.Text("ComboBox_MB"));
            update(p);
        });
        p().handlers.On(Event::CableChosen, [this, update](Program& p) {
            Event("cable " + p.form.Text("ComboBox_FFC"));
            update(p);
        });
        // The external board types need no board or cable, so the radio choice alone enables
        // sending. external-ite records "radio 1".
        p().handlers.On(Event::ExternalBoardChosen, [this](Program& p) {
            Event("radio " + std::to_string(p.form.ItemIndex("RadioGroup_EXT_BOARD")));
            p.form.SetEnabled("BitBtn_SendSettings", true);
        });
        // SettingsSent is cleared before anything else, so a failed or unopened link leaves it
        // false. The runner then refuses the action. The link is closed on both the success and
        // the failure branch.
        p().handlers.On(Event::SendSettings, [this, settingsSucceed](Program& p) {
            BeginOperation(p);
            p.SettingsSent = false;
            // Returning here skips both the event and the outcome, so no "settings" entry appears
            // when the link cannot be opened.
            if (!OpenJigLinkChecked(p)) return;
            // CheckBox_OneToOne is cleared by --mirrored. External mode leaves it checked, giving
            // "settings 1to1".
            Event(std::string("settings ") +
                  (p.form.Checked("CheckBox_OneToOne") ? "1to1" : "mirrored"));
            if (settingsSucceed) {
                SendEndMark(p, true);
                p.SettingsSent = true;
                ApplyUiState(p, UiState::RdWrOn);
                p.form.SetEnabled("BitBtn_CheckConn", true);
            } else {
                // The failure branch sends no end mark and records only a failed outcome.
                // FailedSettingsStopBeforeTheAction relies on that to keep the family's check from
                // running.
                AppendLog(p, "Please select big pins FFC!\n", colors::Red);
                RecordOutcome(p, false);
            }
            CloseJigLink(p);
        });
    }

    std::mutex eventsMutex;
    std::vector<std::string> events;
};

// Each case empties both registries to stand for a program without any subsystem. The runner must
// refuse with the usage status before it writes a single byte to the JIG's serial line or prints
// the mode selection.
TEST(CliRunner, MissingSubsystemsAreRefusedBeforeTheJigIsTouched) {
    struct Case {
        std::vector<std::string> args;
        const char* missing;
    };
    const std::vector<Case> cases = {
        {{"ene", "settings"}, "the ene mode"},
        {{"ite", "check"}, "the ite mode"},
        {{"nuvoton-spi", "read", "x.bin"}, "the nuvoton-spi mode"},
        {{"mec", "check"}, "the mec mode"},
        {{"edid", "read", "x.bin"}, "the edid mode"},
        {{"external-ene", "check"}, "the external-ene mode"},
        {{"keyboard"}, "the keyboard mode"},
    };
    for (const auto& c : cases) {
        CliBench b;
        // As in a program that has none of them built.
        b.p().families = FamilyRegistry{};
        b.p().handlers = EventHandlers{};
        EXPECT_EQ(b.Run(c.args), cli::kExitUsage) << c.args[0];
        const std::string err = b.Err();
        EXPECT_NE(err.find("is not built into this program yet"), std::string::npos) << err;
        EXPECT_NE(err.find(c.missing), std::string::npos) << err;
        EXPECT_EQ(b.jig->Serial()->HostBytesWritten(), 0u) << c.args[0];
        EXPECT_EQ(b.Out(), "") << "not even the mode selection ran";
    }
}

// checkBeforeTransfer returning true stands in for the real connection check, so the read runs
// directly after the settings.
TEST(CliRunner, ReadMakesTheChoicesSendsSettingsThenReads) {
    CliBench b;
    b.FakeWiring();
    b.p().families.Edit("ene")->checkBeforeTransfer = [](Program&) { return true; };
    // The family's read, after the engine's save step.
    b.p().families.Edit("ene")->read = [&](Program& p) {
        b.Event("read " + p.files.ImageFileName);
        const uint8_t data[] = {1, 2, 3};
        WriteImageFile(p, data, sizeof data);
        CloseImageFile(p);
        SendEndMark(p, true);
        CloseJigLink(p);
    };
    const std::string file = (b.dir / "chip").string();
    EXPECT_EQ(b.Run({"ene", "read", file, "--board", "LA-8681P", "--cable", "30", "--mirrored"}),
              cli::kExitOk)
        << b.Err();
    EXPECT_EQ(b.events, (std::vector<std::string>{
                            "list ENE", "board LA-8681P (JKB1) KSO3=18 KSI4=5 KSI7=2 KSI6=3 KSI5=6",
                            "cable 30 pin", "settings mirrored", "read " + file + ".bin"}));
    EXPECT_EQ(b.dir.Read("chip.bin"), Bytes({1, 2, 3}));
    EXPECT_NE(b.Out().find("Mode selected --> ENE  (KB90XX)\n"), std::string::npos);
}

// FakeWiring(false) makes SendSettings record a failure. The family's check must never be reached,
// and the exit status is kExitFailed, not kExitUsage.
TEST(CliRunner, FailedSettingsStopBeforeTheAction) {
    CliBench b;
    b.FakeWiring(false);
    bool checked = false;
    b.p().families.Edit("ene")->check = [&](Program&) { checked = true; };
    EXPECT_EQ(b.Run({"ene", "check", "--board", "BOARD-A", "--cable", "24"}), cli::kExitFailed);
    EXPECT_FALSE(checked);
    EXPECT_NE(b.Err().find("the settings were not sent to the programmer; check did not run"),
              std::string::npos)
        << b.Err();
}

// "NOPE" matches no line of the list. The error lists every line except the "Select MB"
// placeholder, and nothing is sent to the JIG.
TEST(CliRunner, BoardChoiceErrors) {
    {
        CliBench b;
        b.FakeWiring();
        EXPECT_EQ(b.Run({"ene", "settings", "--board", "NOPE", "--cable", "30"}), cli::kExitUsage);
        const std::string err = b.Err();
        EXPECT_NE(err.find("no motherboard line contains \"NOPE\"; the lines of the list are:\n"
                           "  BOARD-A KSO3=1 KSI4=2\n"
                           "  LA-8681P (JKB1) KSO3=18 KSI4=5 KSI7=2 KSI6=3 KSI5=6\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(b.jig->Serial()->HostBytesWritten(), 0u);
    }
    {
        // No board chosen: the send button stays disabled, as in the window.
        CliBench b;
        b.FakeWiring();
        EXPECT_EQ(b.Run({"ene", "settings", "--cable", "30"}), cli::kExitUsage);
        EXPECT_NE(b.Err().find("\"Send settings to the programmer\" is disabled in mode ene"),
                  std::string::npos)
            << b.Err();
        EXPECT_EQ(b.jig->Serial()->HostBytesWritten(), 0u);
    }
}

// No --board or --cable is given. The sequence shows the radio choice, then the settings in
// one-to-one order, then the family's check.
TEST(CliRunner, ExternalModeChoosesTheBoardTypeAndSendsSettings) {
    CliBench b;
    b.FakeWiring();
    b.p().families.Edit("ite")->built = true;
    b.p().families.Edit("ite")->check = [&](Program& p) {
        b.Event("check ITE");
        SendEndMark(p, true);
    };
    EXPECT_EQ(b.Run({"external-ite", "check"}), cli::kExitOk) << b.Err();
    EXPECT_EQ(b.events, (std::vector<std::string>{"radio 1", "settings 1to1", "check ITE"}));
}

// Each case gives the nuvoton-spi check a different ending. The status follows only the recorded
// outcome or the end mark, never the colours used in the log.
TEST(CliRunner, ExitStatusFollowsTheOutcome) {
    struct Case {
        const char* name;
        std::function<void(Program&)> check;
        int status;
        // On standard error ("": nothing of the session's own).
        std::string note = "";
    };
    // This note is expected on stderr only in the two cases where the check records nothing at
    // all.
    const std::string unsaid = "the operation ended without saying how it went (see the log)";
    const std::vector<Case> cases = {
        {"end mark I", [](Program& p) { SendEndMark(p, true); }, cli::kExitOk},
        {"end mark O", [](Program& p) { SendEndMark(p, false); }, cli::kExitFailed},
        {"failure recorded, no mark",
         [](Program& p) {
             AppendLog(p, "Chip not found\n", colors::Red);
             RecordOutcome(p, false);
         },
         cli::kExitFailed},
        {"red warning, then I",
         [](Program& p) {
             AppendLog(p, "Warning!\n", colors::Red);
             SendEndMark(p, true);
         },
         cli::kExitOk},
        // The status never comes from the log's colours: a check that ends
        // without saying how it went is no success, red line or not.
        {"nothing recorded, no red", [](Program& p) { AppendLog(p, "ID 1234\n", colors::Blue); },
         cli::kExitFailed, unsaid},
        {"nothing recorded, a red line",
         [](Program& p) { AppendLog(p, "Chip not found\n", colors::Red); }, cli::kExitFailed,
         unsaid},
        {"the JIG falls silent", [](Program& p) { p.link.ReadAck("the chip's answer", 100); },
         cli::kExitFailed},
    };
    for (const auto& c : cases) {
        CliBench b;
        b.p().families.Edit("nuvoton-spi")->built = true;
        b.p().families.Edit("nuvoton-spi")->check = c.check;
        EXPECT_EQ(b.Run({"nuvoton-spi", "check"}), c.status) << c.name;
        const std::string err = b.Err();
        if (c.note.empty())
            EXPECT_EQ(err, "") << c.name;
        else
            EXPECT_NE(err.find(c.note), std::string::npos) << c.name << ": " << err;
    }
}

// The job sleeps 100 ms after StartJob has returned. The runner must wait for the job to go idle
// before it reads the outcome. Otherwise the late end mark O would be missed, and the success line
// in the log would not decide the status.
TEST(CliRunner, WaitsForTheJobBeforeItsStatus) {
    CliBench b;
    b.p().jobs.Register("READ_NUVOTON_SPI", [](Program& p) {
        std::this_thread::sleep_for(100ms);
        AppendLog(p, "Reading completed successfully.\n", colors::Blue);
        SendEndMark(p, false);  // e.g. a verification failure reported last
        CloseJigLink(p);
        p.CurrentJob.SetIdle();
    });
    b.p().families.Edit("nuvoton-spi")->built = true;
    b.p().families.Edit("nuvoton-spi")->read = [](Program& p) { StartJob(p, "READ_NUVOTON_SPI"); };
    EXPECT_EQ(b.Run({"nuvoton-spi", "read", (b.dir / "x.bin").string()}), cli::kExitFailed);
    EXPECT_NE(b.Out().find("Reading completed successfully.\n"), std::string::npos);
    EXPECT_TRUE(b.p().CurrentJob.Idle());
}

// A stand-in keyboard test painting squares the way the real job does.
void FakeKeyboard(CliBench& b, bool endsByItself) {
    b.p().families.Edit("keyboard")->onSelect = [](Program& p) {
        ShowLog(p);
        if (OpenJigLinkChecked(p)) StartJob(p, "Keyboard");
        return true;
    };
    b.p().jobs.Register("Keyboard", [endsByItself](Program& p) {
        AppendLog(p, "Keyboard testing start.\n", colors::Blue);
        // stopAsked is reset at the start of the job, so a stop left over from an earlier run
        // cannot end this one immediately.
        KeyboardStateOf(p).stopAsked = false;
        PaintPair(p, 4, 12, colors::Red);
        PaintPair(p, 4, 12, colors::Yellow);
        PaintPair(p, 1, 2, colors::Black);  // hidden
        PaintAllPairs(p, colors::SkyBlue);  // Clear
        PaintPair(p, 31, 32, colors::Red);
        while (!endsByItself && !KeyboardStateOf(p).stopAsked) std::this_thread::sleep_for(5ms);
        AppendLog(p, "Keyboard testing stop.\n", colors::Blue);
        CloseJigLink(p);
        RecordOutcome(p, true);
        p.CurrentJob.SetIdle();
    });
}

// With --seconds 0.2, the runner sets stopAsked after the time runs out. The job then logs its
// stop line, and the five painted changes appear between the start and stop lines.
TEST(CliRunner, KeyboardPrintsChangedPairsUntilStopped) {
    CliBench b;
    FakeKeyboard(b, false);
    EXPECT_EQ(b.Run({"keyboard", "--seconds", "0.2"}), cli::kExitOk) << b.Err();
    const std::string out = b.Out();
    EXPECT_NE(out.find("Keyboard testing start.\n"
                       "pair (4, 12): red\n"
                       "pair (4, 12): yellow\n"
                       "pair (1, 2): hidden\n"
                       "all pairs cleared\n"
                       "pair (31, 32): red\n"
                       "Keyboard testing stop.\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(KeyboardStateOf(b.p()).stopAsked) << "stopped by pressing Exit";
}

// The job records success, but it ends without ever being asked to stop. The runner treats that as
// a failure and explains why on stderr.
TEST(CliRunner, KeyboardThatEndsByItselfFails) {
    CliBench b;
    FakeKeyboard(b, true);
    EXPECT_EQ(b.Run({"keyboard", "--seconds", "30"}), cli::kExitFailed);
    EXPECT_NE(b.Err().find("the keyboard test ended before it was stopped"), std::string::npos);
}

// Setting interrupts from another thread after 100 ms stands in for Ctrl+C. Without --seconds,
// this is the only thing that stops the job, and the run still exits with kExitOk.
TEST(CliRunner, KeyboardStopsOnInterrupt) {
    CliBench b;
    FakeKeyboard(b, false);
    std::thread ctrlC([&] {
        std::this_thread::sleep_for(100ms);
        b.interrupts = 1;
    });
    EXPECT_EQ(b.Run({"keyboard"}), cli::kExitOk) << b.Err();
    ctrlC.join();
    EXPECT_NE(b.Out().find("Keyboard testing stop.\n"), std::string::npos);
}

// The third Streams field turns colour on. Red, blue, green, purple and fuchsia map to 31, 34, 32,
// 35 and 95, and black gets no code. The reset always comes before the trailing line feed. Two
// appends on one line give a red segment that is reset, followed by plain text.
TEST(TerminalUi, ColoursEndBeforeTheLineFeed) {
    CliBench b({nullptr, nullptr, true, false});
    const std::vector<std::pair<Rgb, std::string>> cases = {
        {colors::Red, "\033[31mError\033[0m\n"},     {colors::Blue, "\033[34mError\033[0m\n"},
        {colors::Green, "\033[32mError\033[0m\n"},   {colors::Purple, "\033[35mError\033[0m\n"},
        {colors::Fuchsia, "\033[95mError\033[0m\n"}, {colors::Black, "Error\n"},
    };
    std::string expected;
    for (const auto& [color, text] : cases) {
        b.ui.AppendLog("Error\n", color);
        expected += text;
    }
    b.ui.AppendLog("Not found file: ", colors::Red);
    b.ui.AppendLog("MB connection ENE.txt\n\n", colors::Black);
    expected += "\033[31mNot found file: \033[0mMB connection ENE.txt\n\n";
    EXPECT_EQ(b.Out(), expected);
}

// Control bytes become uppercase \xHH escapes, while line feed and tab are kept. Valid UTF-8 text
// is kept, but a C1 control is escaped byte by byte, as are invalid or overlong sequences. The NUL
// case needs an explicit length of 8, or the string would stop at the NUL.
TEST(TerminalUi, ControlCharactersAreWrittenEscaped) {
    struct Case {
        const char* name;
        std::string text, shown;
    };
    const std::vector<Case> cases = {
        {"plain text and its line ends", "Settings sent successfully!\n\n",
         "Settings sent successfully!\n\n"},
        {"tab kept", "A\tB\n", "A\tB\n"},
        {"escape sequence", "LA-8681P \x1B[2J\x1B[H (JKB1)\n", "LA-8681P \\x1B[2J\\x1B[H (JKB1)\n"},
        {"title sequence ended by a bell", "\x1B]0;x\x07", "\\x1B]0;x\\x07"},
        {"carriage return, backspace, NUL, DEL", std::string("a\rb\bc\0d\x7F", 8),
         "a\\x0Db\\x08c\\x00d\\x7F"},
        {"Cyrillic kept", "FT_Open не FT_OK \n", "FT_Open не FT_OK \n"},
        {"C1 control sequence introducer",
         "a\xC2\x9B"
         "2Jb",
         "a\\xC2\\x9B"
         "2Jb"},
        {"no-break space kept",
         "a\xC2\xA0"
         "b",
         "a\xC2\xA0"
         "b"},
        {"bytes that are not UTF-8", "\xFF\x9B\xC3", "\\xFF\\x9B\\xC3"},
        {"overlong encoding of ESC", "\xC0\x9B", "\\xC0\\x9B"},
    };
    for (const auto& c : cases) EXPECT_EQ(TerminalUi::Escaped(c.text), c.shown) << c.name;

    // The sink escapes the log's text and notes on either stream, whether or
    // not it colours; its own colour codes stay.
    for (const bool colour : {false, true}) {
        // Note and ErrorBox write to stderr with the program's prefix, and ErrorBox adds "error:
        // ". Their text is escaped whether or not colour is on.
        CliBench b({nullptr, nullptr, colour, false});
        b.ui.AppendLog("User select   --> ", colors::Black);
        b.ui.AppendLog("Board \x1B[2J\n", colors::Blue);
        b.ui.Note("the lines of the list are:\n  Board \x1B[2J");
        b.ui.ErrorBox("'\x1B[31m' is not a valid integer value");
        EXPECT_EQ(b.Out(), colour ? "User select   --> \033[34mBoard \\x1B[2J\033[0m\n"
                                  : "User select   --> Board \\x1B[2J\n");
        EXPECT_EQ(b.Err(),
                  "zoltrav-jig-cli: the lines of the list are:\n  Board \\x1B[2J\n"
                  "zoltrav-jig-cli: error: '\\x1B[31m' is not a valid integer value\n");
    }
}

// Here the second and third fields act as maximum and position. Position 0 draws nothing. Then 4
// of 10 gives 40%, which is 12 of the 30 bar characters. An identical update is skipped. A log
// line first erases the bar with "\r\033[K". A maximum of 0 shows an empty bar, and Finish ends
// the bar with a line feed.
TEST(TerminalUi, ProgressLineOnlyAfterProgressAndErasedForTheLog) {
    CliBench b({nullptr, nullptr, false, true});
    b.ui.GaugeChanged({colors::Lime, 512, 0});
    EXPECT_EQ(b.Err(), "") << "nothing before the first block";
    b.ui.GaugeChanged({colors::Lime, 10, 4});
    b.ui.GaugeChanged({colors::Lime, 10, 4});  // same percentage: not drawn again
    b.ui.AppendLog("Reading completed successfully.\n", colors::Blue);
    b.ui.GaugeChanged({colors::Lime, 0, 1});  // maximum 0: an empty bar at 0 %
    b.ui.Finish();
    EXPECT_EQ(b.Err(),
              "\r[############..................] 40%"
              "\r\033[K"
              "\r[..............................] 0%\n");
    EXPECT_EQ(b.Out(), "Reading completed successfully.\n");
}

// The extension is added only when the last path component has none, so a dot in a directory name
// does not count. A missing leading dot is supplied, and an empty extension leaves the name
// unchanged.
TEST(TerminalUi, DialogsAnswerWithTheDefaultExtension) {
    const std::vector<std::array<std::string, 3>> cases = {
        {"out", ".bin", "out.bin"},
        {"out.img", ".bin", "out.img"},
        {"dir.d/out", ".bin", "dir.d/out.bin"},
        {"out", "bin", "out.bin"},
        {"out", "", "out"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalUi::WithDefaultExtension(c[0], c[1]), c[2]) << c[0] << " " << c[1];

    CliBench b;
    FileDialogRequest request{"Save file", "ENE_", ".bin", kEneFilter};
    // Until SetDialogAnswer is called, the save dialog acts as cancelled. Afterwards, the save and
    // open dialogs both return the answer with .bin added.
    EXPECT_EQ(b.ui.ChooseSaveFile(request), std::nullopt) << "no FILE: cancelled";
    b.ui.SetDialogAnswer("/tmp/chip");
    EXPECT_EQ(b.ui.ChooseSaveFile(request), "/tmp/chip.bin");
    EXPECT_EQ(b.ui.ChooseOpenFile(request), "/tmp/chip.bin");
}

}  // namespace
}  // namespace zjig::test

namespace zjig::test {
namespace {

// verify reads the chip through the ENE family's own READ and compares; the
// simulated chip counts no write stream (the firmware erases at the start of
// one) and keeps its flash, whether the file matches or not.
TEST(CliRunner, VerifyReadsAndComparesWithoutWritingOrErasing) {
    // This test uses no FakeWiring, so the board connection file from the source tree is copied
    // into the bench directory for the ENE family.
    CliBench b;
    std::filesystem::copy_file(
        std::filesystem::path(ZJIG_SOURCE_DIR) / "data" / "MB connection ENE.txt",
        b.dir / "MB connection ENE.txt");
    // The flash starts as all FFh, and the first 70000 bytes hold i*11+1 modulo 256; for example,
    // i=24 gives 265, which stores 9. The file is those 70000 bytes, so the chip's FFh tail beyond
    // them counts as padding. The bytes flipped at 0x100 and 0x101 are adjacent and form one
    // range, and 0x2000 forms another, giving 2 ranges and 3 bytes.
    std::vector<uint8_t> chip(sim::kSimEneFlashSize, 0xFF);
    for (size_t i = 0; i < 70000; ++i) chip[i] = static_cast<uint8_t>(i * 11 + 1);
    sim::EneChip(*b.jig).SetFlash(chip);
    const std::vector<uint8_t> file(chip.begin(), chip.begin() + 70000);  // padded with FFh
    std::vector<uint8_t> other = file;
    other[0x100] ^= 0x80;
    other[0x101] ^= 0x80;
    other[0x2000] ^= 0x01;

    // The references in image point at file and other. Both are declared above, so they outlive
    // the array.
    const struct {
        const char* name;
        const std::vector<uint8_t>& image;
        int status;
        std::string outHas;
    } cases[] = {
        {"same", file, cli::kExitOk, "The chip and the file are the same.\n"},
        {"different", other, cli::kExitFailed,
         "The chip and the file differ in 2 ranges (3 bytes):\n"
         "  0x00100-0x00101 (2 bytes)\n  0x02000 (1 byte)\n"},
    };
    // The same bench and simulated chip serve both cases, so the read count is compared with its
    // value before each run. Each verify must add exactly one read stream, write nothing, leave
    // the flash and the image file unchanged, and remove its temporary read file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        b.dir.Write("image.bin", c.image);
        const int readsBefore = sim::EneChip(*b.jig).ReadStreams();
        EXPECT_EQ(b.Run({"ene", "verify", (b.dir / "image.bin").string(), "--board", "LA-8681P",
                         "--cable", "30"}),
                  c.status)
            << b.Err();
        EXPECT_NE(b.Out().find(c.outHas), std::string::npos) << b.Out();
        EXPECT_EQ(sim::EneChip(*b.jig).ReadStreams(), readsBefore + 1);
        EXPECT_EQ(sim::EneChip(*b.jig).WriteStreams(), 0);
        EXPECT_EQ(sim::EneChip(*b.jig).Flash(), chip);
        EXPECT_EQ(b.dir.Read("image.bin"), c.image);
        // The read's own file beside FILE is gone.
        EXPECT_FALSE(std::filesystem::exists(b.dir / "image.bin.verify.tmp"));
        EXPECT_TRUE(b.p().CurrentJob.Idle());
    }
}

}  // namespace
}  // namespace zjig::test
