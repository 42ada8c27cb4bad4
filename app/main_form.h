// The main window's behaviour, independent of any window toolkit: its
// controls in the form model, the named control states, the mode selection
// and the steps its buttons start. The Qt window's handlers and the session
// call these steps; so do the tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/program.h"

namespace zjig {

inline const std::vector<std::string> kCableItems = {
    "FFC pins", "Use soldering wires", "24 pin", "25 pin", "26 pin", "28 pin", "30 pin", "32 pin"};

inline constexpr const char* kAppTitle = "Zoltrav JIG";

// "a.b.c.d" with the fourth number taken modulo 256, from the four numbers
// of the program's version.
std::string FormatProgramVersion(unsigned major, unsigned minor, unsigned patch, unsigned build);
// The version of the running program, formatted as above: on Windows from
// the executable's own version resource (program_version_win.cpp), elsewhere
// the numbers the build compiled in (program_version_posix.cpp); "NOT FOUND"
// when there is none.
std::string BuildProgramVersion();
std::string MainCaption(const std::string& version);

// The web addresses behind the three link buttons.
struct WebLink {
    const char* control;
    const char* caption;
    const char* url;
};
const std::vector<WebLink>& WebLinks();

// Creates the controls of all windows in the form model in their start
// state, then runs the window creation steps.
void CreateFormModel(Program& p);
// The named enable/disable states of the main window's controls.
enum class UiState { AllOff, EneIteOn, NuvotonJtag, RdWrOn, RdWrOff, NuvotonSpiOn };
// "ALL OFF", "ENE_ITE_ON", "NUVOTON_JTAG", "RD_WR_ON", "RD_WR_OFF", "NUVOTON_SPI_ON".
const char* UiStateName(UiState state);
void ApplyUiState(Program& p, UiState state);
// The state of a name; none for any other name.
std::optional<UiState> UiStateFromName(const std::string& name);

// Where the chosen mode stands, as far as the main window's controls go.
enum class ModePhase {
    Chosen,        // chosen in the selector, its lists loaded
    SettingsSent,  // "Send settings to the programmer" succeeded
    SettingsLost,  // the JIG stopped answering while the settings were sent
    Checked,       // a check prepared the chip for READ and WRITE
    Transferred,   // a read or write of a chip that needs a check first ended
};
// The named state a family's controls take in a phase, derived from what the
// family declares it uses (the settings, the board and cable lists, a check
// before every transfer, a check that prepares the chip); none: the phase
// leaves them as they are.
std::optional<UiState> UiStateFor(const Family& family, ModePhase phase);
// Applies the state of the phase to the family the main buttons act on,
// with "Check connection" where the family's phase decides it (offered
// after the settings and after a transfer of a family whose transfers need
// a check first, no longer once that check has prepared the chip).
void EnterPhase(Program& p, ModePhase phase);

// The selector's items (and the external board's) from the registered families.
void RefreshModeItems(Program& p);

// The family the three main buttons act on: the chosen mode's, or in the
// external board mode the chosen board's; with forCheck, a family whose
// check needs the settings only once they were sent. Null: none.
const Family* FindFamily(Program& p, bool forCheck);
// True while the chosen mode is the external board's.
bool ExternalBoardModeChosen(Program& p);

// Appends the header of an operation to the record: the date and time, the
// action, and what the window's choices say of the mode, board line, cable,
// chip and JIG. Nothing when the record is off.
void RecordOperationHeader(Program& p, const std::string& action);

// Enters the mode the selector shows (its lists loaded, its controls set).
void ChooseMode(Program& p);
// Chooses a mode item as the user does (sets the selector, enters the mode).
void SelectMode(Program& p, const std::string& item);
// The chosen family's check, read and write ("Check connection", READ, WRITE).
void StartCheck(Program& p);
void StartRead(Program& p);
void StartWrite(Program& p);
// Shows the log when it is hidden, hides it when it is shown.
void ToggleLogView(Program& p);
void ClearLog(Program& p);
// Open the web addresses of WebLinks(): "Forum (1)", "Forum (2)", "Video guides".
void OpenFirstForum(Program& p);
void OpenSecondForum(Program& p);
void OpenVideoGuides(Program& p);
// The close request: true when the program may end (no job runs). While a
// job runs the request is refused and the log says so, once per request.
bool MayClose(Program& p);

// The red line of a close request refused while a job runs.
inline constexpr const char* kCloseWhileJobRuns =
    "A job is running: the window can be closed when it has ended.\n";
// The red line of "Check connection" in a mode whose check needs the
// settings, before they were sent.
inline constexpr const char* kSendSettingsFirst =
    "The settings must be sent first: press \"Send settings to the programmer\".\n";

// Runs the handler attached to an event; false when none is attached.
bool Fire(Program& p, Event event);

// Makes the log visible (the settings view hidden).
void ShowLog(Program& p);

}  // namespace zjig
