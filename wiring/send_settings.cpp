/*
 * Turns the chosen mode's settings into a JIG transfer and reports how it ended. SendBoardSettings
 * runs on the window thread: it opens the link, asks the selected family's sendSettings for a
 * SettingsResult, then lets EndSettings send the end mark, close the link and record the outcome.
 * Controls, p.SettingsSent and p.op.afterFailure are the state shared with the family hooks. The
 * External board mode plugs into this path through its sendSettings, settingsSent and
 * afterSettingsFailure hooks, and RegisterWiring attaches the list, button and radio handlers.
 */
#include "wiring/send_settings.h"

#include <functional>
#include <string>

#include "app/controls.h"
#include "app/jig_open.h"
#include "app/log.h"
#include "app/main_form.h"
#include "app/operation.h"
#include "app/program.h"
#include "link/jig_link.h"
#include "link/protocol.h"
#include "wiring/pin_map.h"
#include "wiring/routing.h"

namespace zjig {

namespace {

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Settings that end without an end mark: the link closed, the failure recorded.
void Refuse(Program& p) {
    // No end mark goes out here: the link is only closed and the operation recorded as failed.
    CloseJigLink(p);
    RecordOutcome(p, false);
}

// The end of the settings, from what the sender did.
void EndSettings(Program& p, const Family* family, SettingsResult result) {
    // Sent sends a success end mark, runs the family's settingsSent hook while the link is still
    // open, then closes. RefusedWithMark sends a failure end mark. Refused sends no mark at all.
    switch (result) {
        case SettingsResult::Sent:
            SendEndMark(p, true);
            if (family && family->settingsSent) family->settingsSent(p);
            CloseJigLink(p);
            return;
        case SettingsResult::RefusedWithMark:
            SendEndMark(p, false);
            CloseJigLink(p);
            return;
        case SettingsResult::Refused: Refuse(p); return;
    }
}

}  // namespace

bool ContactsOnCable(Program& p, std::initializer_list<std::pair<const char*, uint8_t>> contacts,
                     uint8_t n) {
    // Contacts are checked in list order and the first bad one stops the check, so a later bad
    // contact goes unreported.
    for (const auto& [name, c] : contacts) {
        // With n = 30, a contact of 31 asks for a bigger cable. A contact of 0 is named with its
        // value instead.
        if (c > n) {
            AppendLog(p, "Please select big pins FFC!\n", colors::Red);
            return false;
        }
        if (c < 1) {
            AppendLog(p,
                      std::string("Error. ") + name + "=" + std::to_string(c) +
                          " is not a contact of the " + std::to_string(n) + " pin FFC.\n",
                      colors::Red);
            return false;
        }
    }
    return true;
}

void LogUserSelect(Program& p, bool straight, uint8_t n, const std::string& line) {
    AppendLog(p, "User select   --> ", colors::Black);
    AppendLog(
        p, std::string(straight ? "1 to 1" : "mirrored") + " (" + std::to_string(n) + " pin FFC)\n",
        colors::Blue);
    AppendLog(p, line + "\n", colors::Blue);
}

namespace {

SettingsResult SendExternalSettings(Program& p) {
    // The board type is the external board list's item index.
    if (SendExtBoardSettings(p, p.form.ItemIndex(controls::kExternalBoard))) {
        // Only success enables the connection check; the failure branch below leaves it as it was.
        for (const char* c :
             {controls::kViewToggle, controls::kCheckConnection, controls::kRead, controls::kWrite})
            p.form.SetEnabled(c, true);
        return SettingsResult::Sent;
    }
    for (const char* c : {controls::kViewToggle, controls::kRead, controls::kWrite})
        p.form.SetEnabled(c, false);
    // A failed probe still ends with a failure end mark, unlike a refused line.
    return SettingsResult::RefusedWithMark;
}

// After the external board's end mark 'I'.
void ExternalSettingsSent(Program& p) {
    AppendLog(p, "Settings for external board sent successfully!\n", colors::Black);
    // Every family's hook runs, not only the selected family's.
    for (const Family& f : p.families.All())
        if (f.afterExternalBoardSettings) f.afterExternalBoardSettings(p);
}

}  // namespace

SettingsResult SendBoardLineSettings(
    Program& p,
    const std::function<SettingsResult(Program&, const std::string& line, const std::string& ffc)>&
        send) {
    const std::string line = p.form.Text(controls::kBoardList);
    // This check comes before the null-sender test, so a bad line is reported even when no sender
    // exists.
    if (!Has(line, "KS") && !Has(line, "PD")) {
        AppendLog(p, "Please select the correct settings MB!\n", colors::Red);
        return SettingsResult::Refused;
    }
    // With no sender even a valid line is refused, without a message.
    if (!send) return SettingsResult::Refused;
    return send(p, line, p.form.Text(controls::kCableList));
}

SettingsResult SendExternalBoardSettings(Program& p) { return SendExternalSettings(p); }

void SendBoardSettings(Program& p) {
    // A running job makes this a silent no-op: no header, no log.
    if (!p.CurrentJob.Idle()) return;
    RecordOperationHeader(p, "Send settings to the programmer");
    // Cleared first so a success left over from an earlier send cannot enter the settings phase.
    p.SettingsSent = false;
    ShowLog(p);
    BeginOperation(p);
    const std::string mode = p.form.Text(controls::kSelector);
    const Family* family = p.families.BySelectorItem(mode);
    // A JIG lost in the middle leaves the controls as a refused transfer does.
    if (family && family->afterSettingsFailure)
        p.op.afterFailure.push_back(family->afterSettingsFailure);
    RunGuarded(p, [&] {
        if (!OpenJigLinkChecked(p)) {
            // A started firmware update owns the operation record from now on.
            if (p.CurrentJob.Idle()) RecordOutcome(p, false);
            return;
        }
        p.link.context = "sending the settings";
        try {
            EndSettings(p, family,
                        family && family->sendSettings ? family->sendSettings(p)
                                                       : SendBoardLineSettings(p, nullptr));
            // READ and WRITE, or the check that prepares the chip for them.
            if (p.SettingsSent) EnterPhase(p, ModePhase::SettingsSent);
        } catch (const MbListFormatError& e) {
            // Nothing more goes to the JIG after a malformed value.
            Refuse(p);
            // The box opens only after the link is closed and the failure recorded.
            p.ui.ErrorBox(e.what());
        }
    });
}

void ChooseExternalBoard(Program& p) { p.form.SetEnabled(controls::kSendSettings, true); }

void RegisterWiring(Program& p) {
    p.handlers.On(Event::BoardChosen, ChooseBoard);
    p.handlers.On(Event::CableChosen, ChooseCable);
    p.handlers.On(Event::SendSettings, SendBoardSettings);
    p.handlers.On(Event::ExternalBoardChosen, ChooseExternalBoard);
}

}  // namespace zjig

namespace zjig {

bool SelectWithMbList(Program& p, const Family::BoardList& list) {
    // A zero from LoadMbList means the list loaded. Any other value logs the missing file's name
    // and the data folder, and records a failure.
    if (LoadMbList(p, list) == 0) return true;
    AppendLog(p, "Not found file: ", colors::Red);
    AppendLog(p, list.fileName + "\n", colors::Black);
    AppendDataFolderLine(p);
    RecordOutcome(p, false);
    return false;
}

Family ExternalBoardMode() {
    Family f;
    f.id = "external-board";
    f.selectorItem = "External board";
    f.selectorOrder = 80;
    f.choosesExternalBoard = true;
    // Selecting the mode enables the board-type list, disables the connection check and hides the
    // log.
    f.onSelect = [](Program& p) {
        p.form.SetEnabled(controls::kCheckConnection, false);
        p.form.SetEnabled(controls::kExternalBoard, true);
        p.form.SetVisible(controls::kLog, false);
        return true;
    };
    f.sendSettings = SendExternalBoardSettings;
    f.settingsSent = ExternalSettingsSent;
    // Disables the same three controls as a failed probe, so a JIG lost mid-transfer leaves the
    // window in the same state.
    f.afterSettingsFailure = [](Program& q) {
        for (const char* c : {controls::kViewToggle, controls::kRead, controls::kWrite})
            q.form.SetEnabled(c, false);
    };
    return f;
}

}  // namespace zjig
