// The session as a front end uses it, without the command line: every
// family's lifecycle on the simulated JIG (choose, check, read, verify what
// was read), and what the session refuses before anything is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/form_model.h"
#include "app/operation.h"
#include "app/session.h"
#include "tests/support/case_name.h"
#include "tests/support/terminal_rig.h"

namespace zjig::test {
namespace {

using ::zjig::test::PrintTo;

// A front end that keeps what the session tells it.
class RecordingClient : public SessionClient {
public:
    explicit RecordingClient(TerminalRig& rig) : rig_(rig) {}
    void Note(const std::string& text) override { notes.push_back(text); }
    int StopRequests() const override { return stops; }
    void AnswerFileDialogs(std::optional<std::string> file) override {
        rig_.ui.SetDialogAnswer(std::move(file));
    }
    int RedEntries() const override { return rig_.ui.RedEntries(); }

    std::vector<std::string> notes;
    int stops = 0;

private:
    TerminalRig& rig_;
};

ModeInfo ModeNamed(const Program& p, const std::string& name) {
    for (const auto& m : ModesOf(p.families))
        if (m.name == name) return m;
    ADD_FAILURE() << "no mode " << name;
    return {};
}

struct LifecycleCase {
    std::string name;
    std::string mode;
    std::optional<std::string> board, cable, mecChip;
    size_t imageSize;
};

class SessionLifecycle : public ::testing::TestWithParam<LifecycleCase> {};

// Choose, check, read, then verify the chip against what was read: each step
// succeeds, the image has the chip's size, and the session has nothing to
// say outside the log.
TEST_P(SessionLifecycle, ChecksReadsAndVerifiesWhatItRead) {
    const LifecycleCase& c = GetParam();
    TerminalRig rig;
    RecordingClient client(rig);
    Session session(rig.p(), client);
    Selection s;
    s.mode = ModeNamed(rig.p(), c.mode);
    s.board = c.board;
    s.cable = c.cable;
    if (c.mecChip) s.options["mec-chip"] = *c.mecChip;
    ASSERT_TRUE(session.Missing(s, SessionVerb::Verify).empty());

    ASSERT_EQ(session.Select(s), SessionStatus::Ok) << rig.Out();
    EXPECT_EQ(session.Check(), SessionStatus::Ok) << rig.Out();
    const std::string file = (rig.dir / "chip").string();
    ASSERT_EQ(session.Read(file), SessionStatus::Ok) << rig.Out();
    EXPECT_EQ(std::filesystem::file_size(file + ".bin"), c.imageSize);
    EXPECT_EQ(session.Verify(file + ".bin"), SessionStatus::Ok) << rig.Out();
    EXPECT_NE(rig.Out().find("The chip and the file are the same.\n"), std::string::npos);
    EXPECT_TRUE(client.notes.empty()) << client.notes.front();
    EXPECT_TRUE(rig.p().CurrentJob.Idle());
}

INSTANTIATE_TEST_SUITE_P(
    EveryFamily, SessionLifecycle,
    ::testing::Values(
        LifecycleCase{"Ene", "ene", "LA-8681P", "30 pin", std::nullopt, 131072},
        LifecycleCase{"Ite", "ite", "Example ITE board A", "30 pin", std::nullopt, 131072},
        LifecycleCase{"NuvotonSpi", "nuvoton-spi", std::nullopt, std::nullopt, std::nullopt,
                      131072},
        LifecycleCase{"NuvotonJtag", "nuvoton-jtag", "JKB1", std::nullopt, std::nullopt, 131072},
        LifecycleCase{"Mec", "mec", std::nullopt, std::nullopt, "A256", 262144},
        LifecycleCase{"Edid", "edid", std::nullopt, std::nullopt, std::nullopt, 256}),
    [](const ::testing::TestParamInfo<LifecycleCase>& info) { return info.param.name; });

// What the session refuses says why, and sends nothing to the JIG.
TEST(Session, RefusesWhatCannotBeDoneBeforeAnythingIsSent) {
    TerminalRig rig;
    RecordingClient client(rig);
    Session session(rig.p(), client);

    // A verb before a mode was chosen.
    EXPECT_EQ(session.Read((rig.dir / "x").string()), SessionStatus::Usage);
    ASSERT_EQ(client.notes.size(), 1u);
    EXPECT_EQ(client.notes[0], "no mode is chosen");

    // A board line that is not in the list: the lines are named.
    Selection s;
    s.mode = ModeNamed(rig.p(), "ene");
    s.board = "LA-0000";
    EXPECT_EQ(session.Select(s), SessionStatus::Usage);
    ASSERT_EQ(client.notes.size(), 2u);
    EXPECT_NE(client.notes[1].find("no motherboard line contains \"LA-0000\"; the lines of the "
                                   "list are:\n  LA-8681P"),
              std::string::npos)
        << client.notes[1];

    // A mode whose family this program does not carry.
    Selection absent;
    absent.mode = ModeNamed(rig.p(), "ene");
    absent.mode.family = "no-such-family";
    absent.mode.name = "flash";
    EXPECT_EQ(session.Missing(absent, SessionVerb::Read),
              std::vector<std::string>{"the flash mode"});

    EXPECT_EQ(rig.Out().find("Settings sent"), std::string::npos) << rig.Out();
    EXPECT_EQ(rig.jig->Serial()->HostBytesWritten(), 0u);
}

// Nuvoton JTAG: settings sent again after a check reset the CPLD, which
// leaves the chip's JTAG port as the script had not run. READ and WRITE wait
// for "Check connection" again; a read then is the chip's flash, as a verify
// after it (its own check and read) shows.
TEST(Session, NuvotonJtagSettingsSentAgainAskForTheCheckBeforeARead) {
    TerminalRig rig;
    RecordingClient client(rig);
    Session session(rig.p(), client);
    Selection s;
    s.mode = ModeNamed(rig.p(), "nuvoton-jtag");
    s.board = "JKB1";
    ASSERT_EQ(session.Select(s), SessionStatus::Ok);
    ASSERT_EQ(session.Check(), SessionStatus::Ok) << rig.Out();
    ASSERT_TRUE(rig.p().form.Enabled("BitBtn_READ"));

    ASSERT_EQ(session.SendSettings(), SessionStatus::Ok) << rig.Out();
    EXPECT_FALSE(rig.p().form.Enabled("BitBtn_READ"));
    EXPECT_FALSE(rig.p().form.Enabled("BitBtn_WRITE"));
    EXPECT_TRUE(rig.p().form.Enabled("BitBtn_CheckConn"));

    const std::string file = (rig.dir / "chip").string();
    ASSERT_EQ(session.Read(file), SessionStatus::Ok) << rig.Out();
    EXPECT_EQ(session.Verify(file + ".bin"), SessionStatus::Ok) << rig.Out();
}

// The window's way in: one step at a time, each returning once it has
// started. A button the window shows disabled does nothing; the lists'
// choices run their handlers, so the buttons follow them.
TEST(Session, StepsOneAtATimeAsTheWindowTakesThem) {
    TerminalRig rig;
    Session session(rig.p());
    auto& form = rig.p().form;
    auto indexOf = [&](const char* list, const std::string& part) {
        const auto items = form.Items(list);
        return static_cast<int>(FirstItemContaining(items, part));
    };
    const auto items = form.Items("CBox_Selector");
    const auto ene = std::find(items.begin(), items.end(), "ENE  (KB90XX)");
    ASSERT_NE(ene, items.end());
    session.Choose("CBox_Selector", static_cast<int>(ene - items.begin()));
    EXPECT_EQ(form.Text("CBox_Selector"), "ENE  (KB90XX)");

    // READ and "Send settings" are disabled: pressed, nothing reaches the JIG.
    session.Press(SessionVerb::Read);
    session.Press(SessionVerb::SendSettings);
    EXPECT_EQ(rig.p().jobs.ThreadsStarted(), 0);
    EXPECT_EQ(rig.jig->Serial()->HostBytesWritten(), 0u);

    session.Choose("ComboBox_MB", indexOf("ComboBox_MB", "LA-8681P"));
    session.Choose("ComboBox_FFC", indexOf("ComboBox_FFC", "30 pin"));
    ASSERT_TRUE(form.Enabled("BitBtn_SendSettings"));
    session.Press(SessionVerb::SendSettings);
    EXPECT_TRUE(rig.p().SettingsSent.load()) << rig.Out();
    EXPECT_TRUE(form.Enabled("BitBtn_READ"));

    // The check reaches the chip and reports to the log.
    session.Press(SessionVerb::Check);
    ASSERT_TRUE(rig.p().jobs.WaitIdle(std::chrono::seconds(30)));
    EXPECT_NE(rig.Out().find("Communication with KB90XX installed."), std::string::npos)
        << rig.Out();
}

}  // namespace
}  // namespace zjig::test
