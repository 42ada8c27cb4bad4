/*
 * Drives the main window through the form model: it defines each control's start state, maps the
 * named UI states onto enable and visibility flags, and turns a family's declared needs plus the
 * current ModePhase into one of those states. The button steps (mode choice, check, READ, WRITE)
 * refuse to start unless the current job is idle, write an operation header to the record, then
 * open the JIG link inside RunGuarded and hand off to the family's check, read or write.
 * FindFamily is the shared lookup from the selector, or the external board radio, to the family
 * each step acts on. A job started by a step owns the link, so the link is closed here only while
 * no job runs.
 */
#include "app/main_form.h"

#include <cstdio>
#include <ctime>
#include <map>

#include "app/controls.h"
#include "app/jig_open.h"
#include "app/log.h"
#include "app/operation.h"
#include "app/runner.h"
#include "link/jig_link.h"

namespace zjig {

std::string FormatProgramVersion(unsigned major, unsigned minor, unsigned patch, unsigned build) {
    char buf[64];
    // The first three numbers keep their low 16 bits and the fourth its low 8, so build 300 shows
    // as 44 (300 & 0xFF); four such numbers with their dots fit well within the 64-byte buffer.
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", major & 0xFFFF, minor & 0xFFFF, patch & 0xFFFF,
                  build & 0xFF);
    return buf;
}

std::string MainCaption(const std::string& version) {
    return std::string(kAppTitle) + " ver. " + version + "    (only for pcb ver. 3.X)";
}

const std::vector<WebLink>& WebLinks() {
    // Built once on the first call. The control field is the name OpenLink matches, and the
    // caption is what CreateFormModel writes onto the button.
    static const std::vector<WebLink> links = {
        {"BitBtn_ytb", "Video guides",
         "https://www.youtube.com/results?search_query=laptop+EC+KB9012+programming"},
        {"BitBtn_sup1", "Forum (2)", "https://www.badcaps.net/forum/"},
        {"BitBtn_sup", "Forum (1)", "https://www.eevblog.com/forum/repair/"},
    };
    return links;
}

namespace {

// The families' windows that close when a mode is chosen.
void CloseFamilyWindows(Program& p) {
    // Every registered family's listed windows are hidden, not only those of the mode being
    // chosen, so no window of an earlier mode stays open.
    for (const Family& family : p.families.All())
        for (const auto& window : family.windowsClosedOnSelection) p.form.SetVisible(window, false);
}

void DefineControls(Program& p) {
    auto& f = p.form;
    f.Define(controls::kMainWindow, ControlWith(kAppTitle));
    f.Define(controls::kMessageWindow, ControlWith("", true, false));

    f.Define(controls::kSelector, ListWith(p.families.SelectorItems(), 0));
    f.Define(controls::kViewToggle, ControlWith("View Settings/Log"));
    f.Define(controls::kCheckConnection, ControlWith("Check connection"));
    f.Define(controls::kRead, ControlWith("READ"));
    f.Define(controls::kWrite, ControlWith("WRITE"));
    f.Define(controls::kLog, ControlWith());
    f.Define(controls::kBoardGroup, ControlWith(" Settings  for MB via FFC cable "));
    // Item 0 of the board list is the "Select MB" prompt, which RecordOperationHeader treats as no
    // board chosen.
    f.Define(controls::kBoardList, ListWith({"Select MB"}, 0));
    f.Define(controls::kCableList, ListWith(kCableItems, 0));
    // The box starts checked; RecordOperationHeader calls the cable mirrored only when the box is
    // enabled and unchecked.
    ControlState oneToOne = ControlWith("   << 1 pin JIG connected to 1 pin kb_conn MB");
    oneToOne.checked = true;
    f.Define(controls::kOneToOne, oneToOne);
    // The external board radio starts with no item chosen (-1) and disabled.
    ControlState radio = ListWith(p.families.ExternalItems(), -1);
    radio.enabled = false;
    f.Define(controls::kExternalBoard, radio);
    f.Define(controls::kClearLog, ControlWith("Clear log"));
    f.Define(controls::kSendSettings, ControlWith("Send settings to the programmer"));
    // The link buttons get an empty text here; CreateFormModel writes their captions once all
    // controls exist.
    for (const auto& link : WebLinks()) f.Define(link.control, ControlWith(""));
}

}  // namespace

void CreateFormModel(Program& p) {
    // The controls must be defined before ShowLog and ApplyUiState change them; AllOff leaves only
    // "Check connection" enabled at start.
    DefineControls(p);
    ShowLog(p);
    ApplyUiState(p, UiState::AllOff);
    p.form.SetText(controls::kMainWindow, MainCaption(p.programVersion));
    for (const auto& link : WebLinks()) p.form.SetText(link.control, link.caption);
}

void ShowLog(Program& p) { p.form.SetVisible(controls::kLog, true); }

const char* UiStateName(UiState state) {
    // A value outside the six states falls through to the empty string after the switch.
    switch (state) {
        case UiState::AllOff: return "ALL OFF";
        case UiState::EneIteOn: return "ENE_ITE_ON";
        case UiState::NuvotonJtag: return "NUVOTON_JTAG";
        case UiState::RdWrOn: return "RD_WR_ON";
        case UiState::RdWrOff: return "RD_WR_OFF";
        case UiState::NuvotonSpiOn: return "NUVOTON_SPI_ON";
    }
    return "";
}

std::optional<UiState> UiStateFromName(const std::string& name) {
    // The loop covers the same six states UiStateName names, so any name it returns maps back to
    // its state.
    for (UiState s : {UiState::AllOff, UiState::EneIteOn, UiState::NuvotonJtag, UiState::RdWrOn,
                      UiState::RdWrOff, UiState::NuvotonSpiOn})
        if (name == UiStateName(s)) return s;
    return std::nullopt;
}

void ApplyUiState(Program& p, UiState state) {
    auto& f = p.form;
    auto set = [&](const char* c, bool on) { f.SetEnabled(c, on); };
    switch (state) {
        case UiState::AllOff:
            // AllOff disables the fixed controls and every family's own controls, leaving only
            // "Check connection" usable; it leaves the log's visibility alone.
            for (const char* c :
                 {controls::kViewToggle, controls::kRead, controls::kWrite, controls::kBoardList,
                  controls::kCableList, controls::kSendSettings, controls::kOneToOne,
                  controls::kExternalBoard})
                set(c, false);
            for (const Family& family : p.families.All())
                for (const auto& c : family.ownControls) set(c.c_str(), false);
            set(controls::kCheckConnection, true);
            break;
        case UiState::EneIteOn:
            set(controls::kViewToggle, true);
            set(controls::kRead, false);
            set(controls::kWrite, false);
            set(controls::kBoardList, true);
            set(controls::kCableList, true);
            set(controls::kSendSettings, false);
            set(controls::kOneToOne, true);
            // Hiding the log brings up the settings view, where the board and cable lists are
            // chosen.
            f.SetVisible(controls::kLog, false);
            break;
        case UiState::NuvotonJtag:
            set(controls::kViewToggle, true);
            set(controls::kRead, false);
            set(controls::kWrite, false);
            set(controls::kBoardList, true);
            // Both lists go back to their first items and the cable list is locked, so only a
            // board line is chosen and the cable stays the list's first item.
            f.SetItemIndex(controls::kBoardList, 0);
            set(controls::kCableList, false);
            f.SetItemIndex(controls::kCableList, 0);
            set(controls::kSendSettings, true);
            set(controls::kOneToOne, true);
            f.SetVisible(controls::kLog, false);
            break;
        // RdWrOn and RdWrOff change only READ and WRITE, on top of whatever state the mode entered
        // before.
        case UiState::RdWrOn:
            set(controls::kRead, true);
            set(controls::kWrite, true);
            break;
        case UiState::RdWrOff:
            set(controls::kRead, false);
            set(controls::kWrite, false);
            break;
        // For a family with no board wiring: READ and WRITE open at once, while the view toggle,
        // lists, settings button and one-to-one box stay disabled.
        case UiState::NuvotonSpiOn:
            set(controls::kViewToggle, false);
            set(controls::kRead, true);
            set(controls::kWrite, true);
            set(controls::kBoardList, false);
            set(controls::kCableList, false);
            set(controls::kSendSettings, false);
            set(controls::kOneToOne, false);
            break;
    }
}

std::optional<UiState> UiStateFor(const Family& f, ModePhase phase) {
    // A family offers transfers only when it is built and has a read or a write; without them the
    // Chosen phase leaves the controls untouched.
    const bool transfers = f.built && (Reads(f) || f.write);
    switch (phase) {
        case ModePhase::Chosen:
            if (f.needsSettings)
                // The settings view with the lists; READ and WRITE wait for
                // the settings (a board line and a cable, or a board line
                // alone, whose cable is the list's first item).
                return f.hasCable ? UiState::EneIteOn : UiState::NuvotonJtag;
            // Example: a built family with a write, no settings and checkBeforeTransfer set gets
            // NuvotonSpiOn; the same family without checkBeforeTransfer gets RdWrOn.
            if (!transfers) return std::nullopt;
            // No board wiring: READ and WRITE at once; a family whose every
            // transfer runs its check first offers nothing of the wiring.
            return f.checkBeforeTransfer ? UiState::NuvotonSpiOn : UiState::RdWrOn;
        case ModePhase::SettingsSent:
            if (!f.needsSettings) return std::nullopt;
            // A family whose transfers need a check keeps READ and WRITE off after the settings
            // until Checked turns them on; Transferred turns them off again, so each transfer
            // needs a fresh check.
            return f.transferNeedsCheck ? UiState::RdWrOff : UiState::RdWrOn;
        case ModePhase::SettingsLost:
            return f.needsSettings ? std::optional(UiState::RdWrOff) : std::nullopt;
        case ModePhase::Checked:
            return f.transferNeedsCheck ? std::optional(UiState::RdWrOn) : std::nullopt;
        case ModePhase::Transferred:
            return f.transferNeedsCheck ? std::optional(UiState::RdWrOff) : std::nullopt;
    }
    return std::nullopt;
}

void EnterPhase(Program& p, ModePhase phase) {
    // Looked up without the settings filter, since a phase applies whether or not the settings
    // were sent.
    const Family* f = FindFamily(p, false);
    if (!f) return;
    if (const auto state = UiStateFor(*f, phase)) ApplyUiState(p, *state);
    // These "Check connection" changes run after the state, so they override it; for other
    // families the button stays as the state left it.
    if (!f->transferNeedsCheck) return;
    switch (phase) {
        case ModePhase::SettingsSent: p.form.SetEnabled(controls::kCheckConnection, true); break;
        case ModePhase::Checked: p.form.SetEnabled(controls::kCheckConnection, false); break;
        case ModePhase::Transferred:
            p.form.SetEnabled(controls::kViewToggle, false);
            p.form.SetEnabled(controls::kCheckConnection, true);
            break;
        default: break;
    }
}

void RefreshModeItems(Program& p) {
    if (!p.form.Has(controls::kSelector)) return;
    // The chosen item is kept by its text: if the new list still holds it, its index is restored,
    // otherwise the selector falls back to item 0; with repeated texts the last match wins.
    const std::string chosen = p.form.Text(controls::kSelector);
    const auto items = p.families.SelectorItems();
    p.form.SetItems(controls::kSelector, items);
    int index = 0;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == chosen) index = static_cast<int>(i);
    p.form.SetItemIndex(controls::kSelector, index);
    p.form.SetItems(controls::kExternalBoard, p.families.ExternalItems());
}

bool ExternalBoardModeChosen(Program& p) {
    const Family* mode = p.families.BySelectorItem(p.form.Text(controls::kSelector));
    return mode && mode->choosesExternalBoard;
}

const Family* FindFamily(Program& p, bool forCheck) {
    const std::string text = p.form.Text(controls::kSelector);
    // External mode: the chosen board's family.
    const bool external = ExternalBoardModeChosen(p);
    // In the external board mode the family comes from the radio's item index, not from the
    // selector text.
    const Family* f = external
                          ? p.families.ByExternalRadio(p.form.ItemIndex(controls::kExternalBoard))
                          : p.families.BySelectorItem(text);
    if (!f) return nullptr;
    // The settings filter applies only to a family chosen in the selector and reads SettingsSent,
    // which ChooseMode and a failed link open reset to false.
    if (forCheck && !external && f->checkNeedsSettings && !p.SettingsSent.load()) return nullptr;
    return f;
}

void RecordOperationHeader(Program& p, const std::string& action) {
    // With the record off nothing is formatted at all.
    if (!p.record.Active()) return;
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    // Year-month-day and 24-hour time make 19 characters, within the 32-byte buffer.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::string text = std::string("\n==== ") + stamp + "  " + action + " ====\n";

    const std::string mode = p.form.Text(controls::kSelector);
    const bool external = ExternalBoardModeChosen(p);
    std::string modeLine = "Mode: " + mode;
    if (external && p.form.ItemIndex(controls::kExternalBoard) >= 0)
        modeLine += ", " + p.form.Text(controls::kExternalBoard);
    text += modeLine + "\n";
    const Family* family = FindFamily(p, false);
    // Board and cable lines are left out in the external mode and while the list still shows item
    // 0, the board list's prompt or the cable list's first item.
    if (family && family->hasBoardList && !external && p.form.ItemIndex(controls::kBoardList) > 0)
        text += "Board: " + p.form.Text(controls::kBoardList) + "\n";
    if (family && family->hasCable && !external && p.form.ItemIndex(controls::kCableList) > 0) {
        const std::string cable = p.form.Text(controls::kCableList);
        // A disabled one-to-one box never counts as mirrored, whatever its check mark.
        const bool mirrored = family->hasOneToOne && p.form.Enabled(controls::kOneToOne) &&
                              !p.form.Checked(controls::kOneToOne);
        text += "Cable: " + cable + (mirrored ? ", mirrored" : "") + "\n";
    }
    if (family && family->chosenChip) {
        // Only the mode's own choice: another mode's controls keep theirs.
        const Family::ChosenChip chip = family->chosenChip(p);
        if (!chip.name.empty())
            text += "Chip: " + chip.name + (chip.detail.empty() ? "" : ", " + chip.detail) + "\n";
    }
    const std::string jig = p.JigVersion.Get();
    // The JIG line appears only when a JIG version is stored.
    if (!jig.empty()) text += "JIG: " + jig + "\n";
    p.record.Append(text);
}

void ChooseMode(Program& p) {
    if (!p.CurrentJob.Idle()) return;
    // Written before the reset below, so the header still sees the external board radio's previous
    // choice.
    RecordOperationHeader(p, "Mode selection");
    ApplyUiState(p, UiState::AllOff);
    // Settings sent for an earlier mode no longer count; a family that needs them keeps READ and
    // WRITE off until they are sent again.
    p.SettingsSent = false;
    CloseFamilyWindows(p);
    p.gauge.SetProgress(0);
    p.form.SetItemIndex(controls::kExternalBoard, -1);

    const std::string text = p.form.Text(controls::kSelector);
    AppendLog(p, "================================\n", colors::Purple);
    AppendLog(p, "Soft version  --> " + p.programVersion + "\n", colors::Purple);
    AppendLog(p, "Mode selected --> " + text + "\n", colors::Purple);

    const Family* f = p.families.BySelectorItem(text);
    // An unknown selector text stops here with every control in AllOff.
    if (!f) return;
    // onSelect can return false to keep the controls in AllOff; a family without one is ready at
    // once.
    const bool ready = f->onSelect ? f->onSelect(p) : true;
    if (ready) EnterPhase(p, ModePhase::Chosen);
    // Its buttons say the same in red when pressed.
    if (!f->built) {
        // The Chosen phase was already applied above, so an unbuilt mode's controls still appear,
        // while the selection itself is recorded as failed.
        AppendLog(p, kModeNotBuilt, colors::Red);
        RecordOutcome(p, false);
    }
}

void SelectMode(Program& p, const std::string& item) {
    if (!p.CurrentJob.Idle()) return;
    const auto items = p.families.SelectorItems();
    // Only an exact item text selects a mode; any other text leaves the selector and the mode
    // unchanged.
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == item) {
            p.form.SetItemIndex(controls::kSelector, static_cast<int>(i));
            ChooseMode(p);
            return;
        }
    }
}

void StartCheck(Program& p) {
    if (!p.CurrentJob.Idle()) return;
    RecordOperationHeader(p, "Check connection");
    ShowLog(p);
    // The header and the timestamp line are written before BeginOperation starts the operation.
    AppendTimestampLine(p);
    BeginOperation(p);
    RunGuarded(p, [&] {
        if (!OpenJigLinkChecked(p)) {
            // A started firmware update owns the operation record from now on.
            if (p.CurrentJob.Idle()) RecordOutcome(p, false);
            return;
        }
        const Family* family = FindFamily(p, true);
        // Four paths: an unbuilt family logs red and fails; no usable family, or one with no check
        // at all, writes an empty line; a family with its own check passes its result to EndCheck;
        // otherwise the shared connection check runs.
        if (family && !family->built) {
            AppendLog(p, kModeNotBuilt, colors::Red);
            RecordOutcome(p, false);
        } else if (!family || (!family->check && !family->checkBeforeTransfer)) {
            // The family's check needs the settings (the only reason the
            // family is not found for the check when it is for READ). A
            // family without a check has nothing to check: an empty line.
            const bool settingsFirst = !family && FindFamily(p, false);
            if (settingsFirst) AppendLog(p, kSendSettingsFirst, colors::Red);
            AppendLog(p, "\n", colors::Black);
            // Success needs a found family and no pending settings: a found family with no check
            // records true, while a family still awaiting the settings records false.
            RecordOutcome(p, !settingsFirst && family);
        } else if (family->check) {
            EndCheck(p, family->check(p));
        } else {
            RunConnectionCheck(p, *family);
        }
        // A job started by the branch owns the link from now on.
        if (p.CurrentJob.Idle()) CloseJigLink(p);
    });
}

namespace {

void ReadOrWrite(Program& p, bool write) {
    if (!p.CurrentJob.Idle()) return;
    ShowLog(p);
    BeginOperation(p);
    RunGuarded(p, [&] {
        // A failed link open drops the mode entirely (controls AllOff, settings cleared, windows
        // closed, selector back to item 0), so the user must choose a mode again.
        if (!OpenJigLink(p, false)) {
            ApplyUiState(p, UiState::AllOff);
            p.SettingsSent = false;
            CloseFamilyWindows(p);
            p.form.SetItemIndex(controls::kSelector, 0);
            AppendLog(p, "Error communication to JIG (READ)\n", colors::Red);
            RecordOutcome(p, false);
            return;
        }
        const Family* family = FindFamily(p, false);
        // A missing family fails without a message; only an unbuilt one gets the red line. The
        // link opened above is closed on each early exit.
        if (!family || !family->built) {
            if (family) AppendLog(p, kModeNotBuilt, colors::Red);
            CloseJigLink(p);
            RecordOutcome(p, false);
            return;
        }
        // A check that fails records its own outcome (its end mark).
        if (family->checkBeforeTransfer && !RunConnectionCheck(p, *family)) {
            CloseJigLink(p);
            return;
        }
        // Asking for a transfer the family lacks closes the link and records a failure without a
        // message.
        if (write && family->write) {
            RunWrite(p, *family);
        } else if (!write && Reads(*family)) {
            RunRead(p, *family);
        } else {
            CloseJigLink(p);
            RecordOutcome(p, false);
        }
    });
}

}  // namespace

void StartRead(Program& p) {
    // Checked here too, so a press while busy writes no header to the record; ReadOrWrite checks
    // again.
    if (!p.CurrentJob.Idle()) return;
    RecordOperationHeader(p, "READ");
    ReadOrWrite(p, false);
}

void StartWrite(Program& p) {
    if (!p.CurrentJob.Idle()) return;
    RecordOperationHeader(p, "WRITE");
    // The engine keeps the chip's image (RunWrite's backup step) once the
    // file is loaded, before anything is erased.
    ReadOrWrite(p, true);
}

void ToggleLogView(Program& p) {
    p.form.SetVisible(controls::kLog, !p.form.Visible(controls::kLog));
}

void ClearLog(Program& p) { ClearLogText(p); }

namespace {
void OpenLink(Program& p, const char* control) {
    // Links are matched by control name; a name not in WebLinks opens nothing.
    for (const auto& link : WebLinks())
        if (std::string(link.control) == control) p.ui.OpenUrl(link.url);
}
}  // namespace

void OpenFirstForum(Program& p) { OpenLink(p, "BitBtn_sup"); }
void OpenSecondForum(Program& p) { OpenLink(p, "BitBtn_sup1"); }
void OpenVideoGuides(Program& p) { OpenLink(p, "BitBtn_ytb"); }

bool Fire(Program& p, Event event) { return p.handlers.Fire(p, event); }

bool MayClose(Program& p) {
    // Closing is also refused while a job handler is waiting, not only while a job runs; each
    // refused request adds the red line once.
    if (p.CurrentJob.Idle() && !p.jobs.HandlerWaiting()) return true;
    AppendLogLine(p, kCloseWhileJobRuns, colors::Red);
    return false;
}

}  // namespace zjig
