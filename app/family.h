// Chip families and the other modes of the mode selector, described once.
//
// Every mode the technician can choose (a chip family such as ENE, the
// keyboard test, the external board) fills one Family record in its own
// folder and is registered where the programs are composed. The mode
// selector's items, the external-board choice, the family the three main
// buttons act on, the terminal front end's modes and usage text, the file
// dialogs and the job table are all derived from these records: nothing in
// the engine switches on a particular family.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/jobs.h"

namespace zjig {

struct Program;

// A job of the family: the name CurrentJob shows while it runs, and its body.
struct JobRow {
    JobRow(std::string n, JobBody b) : name(std::move(n)), body(std::move(b)) {}
    // A body that ends its operation or names the next job itself.
    template <class F>
    requires std::is_void_v<std::invoke_result_t<F&, Program&>> JobRow(std::string n, F b)
        : name(std::move(n)), body(OwnEndBody(std::move(b))) {}

    std::string name;
    JobBody body;
};

// A choice of the family's own as a front end offers it: the terminal's
// --NAME VALUE, a session's Selection::options[NAME].
struct FamilyOption {
    std::string name;  // "mec-chip"
    // What the value is called in the usage text ("TEXT"); empty: the values
    // joined by "|".
    std::string valueName;
    std::string help;                 // the usage text's line
    std::vector<std::string> values;  // the values it takes; empty: any non-empty text
    std::string needs;                // the option it needs ("mec-chip"); empty: none
};

// What a connection check found, for the engine to end it.
enum class CheckResult {
    Found,       // the end mark 'I', then the steps registered after it
    NotFound,    // the failure mark 'O', then the steps registered after it
    JobStarted,  // the check goes on in its job, which ends the operation
    Own,         // a check without a result: it ended the operation itself
};

// A family's "Check connection": a body that reports a CheckResult, or one
// without a result that ends its operation itself (Own).
class CheckBody {
public:
    CheckBody() = default;
    CheckBody(std::nullptr_t) {}
    template <class F>
    requires std::is_same_v<std::invoke_result_t<F&, Program&>, CheckResult> CheckBody(F body)
        : body_(std::move(body)) {}
    template <class F>
    requires std::is_void_v<std::invoke_result_t<F&, Program&>> CheckBody(F body)
        : body_([body = std::move(body)](Program& p) mutable {
              body(p);
              return CheckResult::Own;
          }) {}

    CheckResult operator()(Program& p) const { return body_(p); }
    explicit operator bool() const { return static_cast<bool>(body_); }

private:
    std::function<CheckResult(Program&)> body_;
};

// What "Send settings to the programmer" did, for the engine to end it.
enum class SettingsResult {
    Sent,             // the end mark 'I', then the family's settingsSent step
    RefusedWithMark,  // the failure mark 'O' (the JIG was reset for them)
    Refused,          // refused before anything was routed: no mark
};

// What a READ's or WRITE's preparation found.
enum class Prepared {
    Ready,  // the operation goes on
    // Refused, its red lines logged: the engine sends the failure mark 'O',
    // runs the afterEndMark steps (MEC: its JTAG port released) and closes
    // the link.
    Refused,
};

struct Family {
    // Names the family in code, tests and messages ("ene").
    std::string id;

    // ---- the mode selector ----
    // The selector item that chooses it; empty when only the external board
    // reaches the family.
    std::string selectorItem;
    // Where its item stands in the selector (smaller first).
    int selectorOrder = 0;
    // The external board's mode: the three main buttons act on the family of
    // the board chosen in RadioGroup_EXT_BOARD (externalRadio above).
    bool choosesExternalBoard = false;
    // The item of RadioGroup_EXT_BOARD that chooses it on the external board
    // (-1: not on the external board) and that item's caption.
    int externalRadio = -1;
    std::string externalItem;

    // Its selection starts a job that runs until the user stops it (the
    // keyboard test): a session's selection does not wait for it.
    bool runsWhileSelected = false;

    // ---- the terminal front end ----
    std::string cliName;          // "ene"; empty: no mode of its own
    std::string cliExternalName;  // "external-ene"; empty: none
    int cliOrder = 0;             // where its mode stands in the usage text

    // ---- board wiring ----
    bool needsSettings = false;  // "Send settings to the programmer" before check/read/write
    bool hasBoardList = false;   // the motherboard list is in use
    // The motherboard list its selection loads (SelectWithMbList): the file
    // beside the program ("MB connection ENE.txt") and the list's first item,
    // which chooses no line ("Select MB").
    struct BoardList {
        std::string fileName, firstItem;
    };
    BoardList boardList;
    bool hasCable = false;     // the cable list is in use
    bool hasOneToOne = false;  // the 1-to-1 box is in use
    // "Check connection" reaches the family only once the settings were sent.
    bool checkNeedsSettings = false;
    // READ and WRITE are offered only after a check that prepared the chip
    // (the Nuvoton JTAG script): not by the settings, and not again after a
    // read or write until the next check.
    bool transferNeedsCheck = false;

    // ---- the family's own controls and windows (defined by install) ----
    // Controls that are off in the window's start state and whenever a mode
    // is chosen (ALL OFF), as the main window's lists are (the MEC lists).
    std::vector<std::string> ownControls;
    // Windows that close when a mode is chosen and when READ or WRITE finds
    // no JIG (the ENE soldering window).
    std::vector<std::string> windowsClosedOnSelection;

    // ---- what the backups and the record call the chip ----
    // The chip chosen in the family's own controls (MEC: its chip list):
    // name "EXAMPLE-MEC-A256" (a backup's name takes it when the family has
    // no board line) and detail "FLASH + INFO" (the record's header adds it).
    // An empty name: none chosen. Empty function: the family names no chip.
    struct ChosenChip {
        std::string name, detail;
    };
    std::function<ChosenChip(Program&)> chosenChip;

    // ---- image files (the engine's save step of READ, app/runner.h) ----
    std::string fileFilter;              // "BIN file ENE (*.bin)|*.bin|other|*.*"
    std::string initialFileName;         // the save dialog's initial name ("ENE_")
    std::string fileExtension = ".bin";  // the dialogs' default extension
    // The black line naming the saved file, before the name.
    std::string savedFileLine = "Save the file: ";
    size_t imageSize = 0;  // bytes a read produces and a write takes
    // WRITE's open step by the engine (app/runner.h): the black line naming
    // the file, before the name ("Write in KB90XX file: "); empty: the
    // write has no file.
    std::string writeFileLine;
    // The line comes after the image is loaded (its padding line first).
    bool writeFileLineAfterLoad = false;
    // How a refused image ends the write: as a failed job (EndJob), or with
    // the failure mark and the link closed, the mark sent while the link's
    // context names refusedImageContext (when not empty).
    enum class RefusedImageEnd { FailedJob, FailureMark };
    RefusedImageEnd refusedImageEnd = RefusedImageEnd::FailedJob;
    std::string refusedImageContext;
    // The open dialog's initial name (empty for most families).
    std::string openFileName;
    // Where the chosen file is loaded when that depends on the program's
    // state (MEC: the chosen region and the file's size), asked by the open
    // step once the file is chosen, with the chosen file's size in bytes (-1:
    // unknown). Empty function: the program's image buffer, imageSize bytes,
    // the padding line told.
    struct WriteImage {
        // null: the family refused the file (its red line logged); with
        // `refused` the engine ends the operation as for a refused image,
        // otherwise the family has ended it (the engine closes the file)
        uint8_t* dest = nullptr;
        size_t size = 0;
        bool logPadding = true;
        // A refused file's steps before the end refusedImageEnd declares (MEC:
        // its JTAG port released after the mark, an afterEndMark step).
        std::function<void()> refused;
        std::function<void()> loaded;  // after the load, before the line naming the file
    };
    std::function<WriteImage(Program&, int64_t fileSize)> writeImage;

    // False for a mode whose family is not built into this program yet: it
    // says so when chosen and its buttons do nothing.
    bool built = true;

    // ---- the family's own choices ----
    // What a front end offers of them (the terminal's options), in order.
    std::vector<FamilyOption> options;
    // Makes the family's own choices of a session's selection (option name
    // -> value: the MEC chip "mec-chip" and its region "mec-region") as the
    // user makes them in the family's controls, after the board wiring's.
    // Returns what the front end is told when a choice cannot be made (a
    // chip no list item contains, a control disabled in mode `mode`);
    // empty: made. Empty function: the family has no choices of its own.
    std::function<std::string(Program&, const std::map<std::string, std::string>& options,
                              const std::string& mode)>
        applyOptions;

    // ---- behaviour (empty: the family does not offer it) ----
    // The selection: runs after the selector's common steps (list loading,
    // starting the keyboard test, ...). True when the mode is ready (its
    // lists loaded): the controls of its chosen state (ModePhase::Chosen)
    // are then offered. Empty: ready.
    std::function<bool(Program&)> onSelect;
    // Asks the job its selection started (runsWhileSelected) to stop, as the
    // keyboard test's "Exit" does. Any thread.
    std::function<void(Program&)> stop;
    // "Send settings to the programmer", with the link open and checked: it
    // reports what it did and the engine ends the settings (the end mark,
    // settingsSent, the link closed).
    std::function<SettingsResult(Program&)> sendSettings;
    // Runs right after the settings' end mark 'I' (the family's lines that
    // follow it, the state it keeps of sent settings).
    std::function<void(Program&)> settingsSent;
    // What a lost JIG leaves of the controls after a failed settings transfer.
    std::function<void(Program&)> afterSettingsFailure;
    // Runs after every click of the motherboard or cable list, whatever the
    // mode (the ENE soldering window follows the lists).
    std::function<void(Program&)> boardListChanged;
    // Whether "Send settings to the programmer" may be pressed with the
    // lists as they stand, asked for the chosen mode after every list click.
    // Empty: always.
    std::function<bool(Program&)> sendSettingsAllowed;
    // The external board of this family's externalRadio, once the probe
    // found it (mirrored: contact c of the board is 33 - c at the JIG); true
    // when configured (an SPI adapter board: RouteExternalSpiBoard with its
    // contacts). Empty: the board cannot be configured.
    std::function<bool(Program&, bool mirrored)> externalBoardSettings;
    // Runs after the external board's settings succeeded, whatever the
    // board type (ITE forgets a "FLASH=192" of its motherboard line).
    std::function<void(Program&)> afterExternalBoardSettings;
    // "Check connection" (the link open and checked) for a family whose
    // check differs from checkBeforeTransfer: it reports what it found, or
    // that its job goes on with the operation; the engine ends it as
    // RunConnectionCheck does (app/runner.h).
    CheckBody check;
    // The connection check READ and WRITE run first, and "Check connection"
    // when the family has no `check`: it reports whether the chip answered,
    // and the engine ends it (RunConnectionCheck: the end mark, the steps
    // the check registered after it). False: READ and WRITE stop.
    std::function<bool(Program&)> checkBeforeTransfer;
    // READ (the link open): the preparation before the save step (MEC: the
    // chip identified; see Prepared), then, after the engine's save step, the
    // family's read.
    std::function<Prepared(Program&)> prepareRead;
    std::function<void(Program&)> read;
    // A read whose file is chosen after its transfer (EDID, on the window
    // thread, no job): readBeforeSave reads and reports Succeeded or Rejected
    // (a rejected read's red line as an afterEndMark step); the engine sends
    // the end mark, then after a good read the save step and, with a file
    // chosen, saveRead, which saves the image into the read's sink (false:
    // its red lines logged, the sink discarded, and the engine sends the
    // failure mark). Then the engine closes the link and logs readEndLine,
    // or ends the backup's read. `read` is not used.
    bool savesAfterRead = false;
    std::function<JobResult(Program&)> readBeforeSave;
    std::function<bool(Program&)> saveRead;
    std::string readEndLine;
    // WRITE (the link open): the preparation before the engine's open step
    // (EDID: the log shown and the write's first lines; see Prepared), then the family's write
    // (with writeFileLine: the image loaded into the program's image buffer). A write that starts
    // its job returns Own (OwnEndBody: the job ends the operation); a write that runs on the window
    // thread (EDID) returns Succeeded or Rejected (its red line as an afterEndMark step) and the
    // engine ends it (EndWindowTransfer).
    std::function<Prepared(Program&)> prepareWrite;
    JobBody write;
    // The backup before a write (app/backup.h), the engine's step between the
    // open step and `write` when backups are on: what the family's read needs
    // that the write has not done yet, run before the backup (ITE: the
    // identification job, waited for; false: it has ended the operation), and
    // how the read starts for the backup once the engine's save step has
    // given it the backup's file (ITE: its initialisation job, which goes on
    // to the read). Empty: nothing, and `read`.
    std::function<bool(Program&)> prepareBackup;
    std::function<void(Program&)> backupRead;
    // The family's jobs, by name.
    std::vector<JobRow> jobs;
    // Runs once at registration (defines the family's own controls, event
    // handlers and state).
    std::function<void(Program&)> install;
};

// Whether the family offers READ.
inline bool Reads(const Family& f) { return f.read || f.savesAfterRead; }

// The text a not-built mode logs when chosen.
inline constexpr const char* kModeNotBuilt =
    "The connection check, READ and WRITE of this mode are not built into this program yet.\n";

// A mode whose family is not built yet: its selector item and terminal names
// only.
Family NotBuiltFamily(std::string id, std::string selectorItem, int selectorOrder,
                      std::string cliName, int cliOrder, int externalRadio = -1,
                      std::string externalItem = {}, std::string cliExternalName = {});

class FamilyRegistry {
public:
    // Adds a family; one with the same id is replaced.
    void Add(Family family);
    // Every family, in selector order.
    const std::vector<Family>& All() const { return families_; }
    const Family* ById(const std::string& id) const;
    const Family* BySelectorItem(const std::string& item) const;
    const Family* ByExternalRadio(int radio) const;
    // Changes a registered family in place (tests).
    Family* Edit(const std::string& id);

    // "    Select mode" followed by the families' items in order.
    std::vector<std::string> SelectorItems() const;
    // The external board's items, by radio index.
    std::vector<std::string> ExternalItems() const;

private:
    std::vector<Family> families_;
};

// The first item of the mode selector, chosen by no family.
inline constexpr const char* kSelectModeItem = "    Select mode";

// Registers a family with a program: the registry entry, its jobs, its
// install step; the selector's items follow when the form exists already.
void RegisterFamily(Program& p, Family family);

}  // namespace zjig
