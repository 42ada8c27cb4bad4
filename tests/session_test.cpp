// The session as a front end uses it, without the command line: every
// registered family's lifecycle on the simulated JIG (choose, check, read,
// write, verify) and its fault table, and what the session refuses before
// anything is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/form_model.h"
#include "app/operation.h"
#include "app/session.h"
#include "compose/subsystems.h"
#include "tests/support/case_name.h"
#include "tests/support/family_faults.h"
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

// The choices a technician makes for a mode, taken from the mode itself: the
// first line of its motherboard list, the 30-pin cable, the first item of
// each of its own lists (an option that takes any text: the first item
// containing "").
Selection FirstChoicesOf(const ModeInfo& m) {
    Selection s;
    s.mode = m;
    if (m.hasBoardList) s.board = "";
    if (m.hasCable) s.cable = "30 pin";
    for (const auto& o : m.options)
        if (o.values.empty() && o.needs.empty()) s.options[o.name] = "";
    return s;
}

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 13 + 5) ^ (i >> 8));
    return v;
}

// Every family the program registers that reads or writes, in its own mode
// on the simulated JIG, through the session's verbs: select, (settings),
// check, read, verify what was read, write an image of the chip's size,
// verify it and read it back; each step Ok, the image right, nothing said
// outside the log. Then its fault table: a family without one fails here by
// name.
TEST(SessionLifecycle, EveryRegisteredFamilySelectsChecksReadsWritesAndVerifies) {
    int families = 0;
    for (const Family& f : ComposedFamilies().All()) {
        if (!Reads(f) && !f.write) continue;
        ++families;
        SCOPED_TRACE(f.id);
        EXPECT_TRUE(f.built) << f.id;
        const auto tables = FaultTables();
        const auto table = tables.find(f.id);
        if (table == tables.end() || table->second.empty())
            ADD_FAILURE() << "family " << f.id << " reads or writes and has no fault table";

        TerminalRig rig;
        RecordingClient client(rig);
        Session session(rig.p(), client);
        const auto modes = ModesOf(rig.p().families);
        const auto mode = std::find_if(modes.begin(), modes.end(), [&](const ModeInfo& m) {
            return m.family == f.id && m.radio < 0;
        });
        if (mode == modes.end()) {
            ADD_FAILURE() << "family " << f.id << " has no mode of its own";
            continue;
        }
        const Selection s = FirstChoicesOf(*mode);
        for (SessionVerb verb :
             {SessionVerb::Check, SessionVerb::Read, SessionVerb::Verify, SessionVerb::Write})
            EXPECT_TRUE(session.Missing(s, verb).empty()) << SessionVerbName(verb);

        ASSERT_EQ(session.Select(s), SessionStatus::Ok) << rig.Out();
        if (mode->needsSettings) {
            ASSERT_EQ(session.SendSettings(), SessionStatus::Ok) << rig.Out();
        }
        EXPECT_EQ(session.Check(), SessionStatus::Ok) << rig.Out();

        const std::string first = (rig.dir / "first").string();
        ASSERT_EQ(session.Read(first), SessionStatus::Ok) << rig.Out();
        const size_t size = std::filesystem::file_size(first + ".bin");
        ASSERT_GT(size, 0u);
        EXPECT_EQ(session.Verify(first + ".bin"), SessionStatus::Ok) << rig.Out();

        const std::vector<uint8_t> image = Pattern(size);
        ASSERT_NE(rig.dir.Read("first.bin"), image) << "the image must change the chip";
        rig.dir.Write("image.bin", image);
        const std::string written = (rig.dir / "image.bin").string();
        ASSERT_EQ(session.Write(written), SessionStatus::Ok) << rig.Out();
        EXPECT_EQ(session.Verify(written), SessionStatus::Ok) << rig.Out();
        const std::string second = (rig.dir / "second").string();
        ASSERT_EQ(session.Read(second), SessionStatus::Ok) << rig.Out();
        EXPECT_EQ(rig.dir.Read("second.bin"), image);

        EXPECT_TRUE(client.notes.empty()) << client.notes.front();
        EXPECT_TRUE(rig.p().CurrentJob.Idle());
    }
    EXPECT_GT(families, 0);
}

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

// A selection the engine refuses (its list missing, the mode not built into
// this program) fails with its red line in the log, whatever the log's
// colours: the engine records the failure.
TEST(Session, ASelectionTheEngineRefusesFails) {
    struct Case {
        const char* name;
        std::string mode;
        bool examples;         // the example lists in the data folder
        const char* notBuilt;  // a family taken out of this program
        std::string red;       // the log's line
    } cases[] = {
        {"ENE list missing", "ene", false, nullptr, "Not found file: "},
        {"ITE list missing", "ite", false, nullptr, "Not found file: "},
        {"Nuvoton JTAG list missing", "nuvoton-jtag", false, nullptr, "Not found file: "},
        {"MEC list missing", "mec", false, nullptr, "Not found file: "},
        {"not built", "nuvoton-spi", true, "nuvoton-spi", kModeNotBuilt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalRig::Setup setup;
        setup.examples = c.examples;
        TerminalRig rig(setup);
        if (c.notBuilt) rig.p().families.Edit(c.notBuilt)->built = false;
        RecordingClient client(rig);
        Session session(rig.p(), client);
        Selection s;
        s.mode = ModeNamed(rig.p(), c.mode);
        EXPECT_EQ(session.Select(s), SessionStatus::Failed) << rig.Out();
        EXPECT_EQ(rig.p().op.outcome, Outcome::Failed);
        EXPECT_GT(rig.ui.redLogged.load(), 0);
        EXPECT_NE(rig.Out().find(c.red), std::string::npos) << rig.Out();
        ASSERT_FALSE(client.notes.empty());
        EXPECT_EQ(client.notes.back(), "choosing the mode failed (see the log)");
        EXPECT_EQ(rig.jig->Serial()->HostBytesWritten(), 0u);
    }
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
