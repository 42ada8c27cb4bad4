// What the tests of every chip family need around a program on a simulated
// JIG: the family's mode chosen as a technician does it (an example list's
// line and cable, or the external board) with its settings sent, the file
// dialogs answered, an operation started through the session's steps (as
// the window takes them) and waited for, and what to look at afterwards (the
// log, the host's traffic, the controls, the link). A family's rig derives from it and adds only
// its chip and its own choices.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/session.h"
#include "sim/reach.h"
#include "sim/wiring/bench_setup.h"
#include "tests/support/fixture.h"

namespace zjig::test {

inline int ItemIndexOf(const std::vector<std::string>& items, const std::string& item) {
    auto it = std::find(items.begin(), items.end(), item);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// The operations a user starts with a button.
enum class Op { Check, Read, Write };

// What a family's rig says about itself.
struct FamilyTraits {
    // The key of the family's simulated chip among the JIG's reach tests.
    const char* simFamily;
    // The controls every operation of the family leaves enabled (besides the
    // mode selector) and disabled, whatever its outcome.
    std::vector<std::string> enabledAfter;
    std::vector<std::string> disabledAfter;
};

class FamilyRig {
public:
    FamilyRig(uint32_t idleMs, FamilyTraits traits);

    SimProgram s;
    // The session's steps one at a time, as the window takes them.
    Session session;
    Program& p() { return s.p(); }
    // The host's traffic since the records were last cleared.
    std::vector<uint8_t> Wire() const { return s.jig->Serial()->HostWrittenLog(); }
    // The wire log and the window's records emptied.
    void ClearRecords();

    // The example file `name` of data/ copied into the program's folder.
    void CopyExample(const std::string& name) const;
    // The mode selector's item `item` chosen.
    void ChooseMode(const std::string& item);
    // `mode` with line `line` of its example list `list` and, unless empty,
    // the cable `cable`, settings sent.
    void ListMode(const std::string& mode, const std::string& list, int line,
                  const std::string& cable);
    // "External board" with item `item` of the board types, settings sent to
    // the external board of the family `family` ("ene") plugged in straight
    // or mirrored.
    void ExternalBoard(const std::string& family, int item, bool mirrored);
    // "Send settings" clicked and succeeded; the records cleared.
    void SendSettings();
    // The chip no longer answers on its lines.
    void Unreachable();

    // The dialog `op` opens answered with the file `fileName` of the folder
    // (a check opens none).
    void Answer(Op op, const std::string& fileName);
    // The step of `op` taken (its button pressed: nothing when it is disabled).
    void Click(Op op);
    // The dialog answered, the button clicked and the operation waited for.
    void Operate(Op op, const std::string& fileName);
    void Check() { Operate(Op::Check, ""); }
    void Read(const std::string& fileName) { Operate(Op::Read, fileName); }
    void Write(const std::string& fileName) { Operate(Op::Write, fileName); }

    std::string Red() const { return s.ui.LogText(colors::Red); }
    std::string Black() const { return s.ui.LogText(colors::Black); }

    // The state every operation of the family leaves, whatever its outcome:
    // no job, the link closed and released, no image file open, the mode
    // selector and the family's controls as it declares.
    void ExpectIdleWindow();

private:
    FamilyTraits traits_;
};

}  // namespace zjig::test
