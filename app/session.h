// A session: the operations a front end offers, as typed calls on the
// engine. The front end says what the technician chose (a Selection) and
// calls a verb; the session takes the steps of the main window for it, in
// the window's order and through the window's handlers (the mode selector,
// the lists, "Send settings to the programmer", "Check connection" before
// READ and WRITE where the family needs it), waits for the job each step
// starts and says how it ended. What the operation reports goes to the log
// through the program's UI port as always; what the session has to say to
// the front end itself (a choice that does not exist, a step that did not
// run) goes to its client.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/recent_images.h"

namespace zjig {

// A mode as a front end offers it, derived from a registered family: the
// family's own mode, or its item on the external board.
struct ModeInfo {
    std::string name;            // "ene", "external-ene": the terminal's name
    std::string item;            // the mode selector's item
    int radio = -1;              // item of RadioGroup_EXT_BOARD, -1 when not external
    bool needsSettings = false;  // "Send settings to the programmer" before check/read/write
    bool hasBoardList = false;   // the motherboard list is in use
    bool hasCable = false;       // the cable list is in use
    bool hasOneToOne = false;    // the 1-to-1 box is in use
    std::string family;          // the id of the family of the three main buttons
    bool built = true;           // false: the family is not built into this program yet
    // The mode's selection starts a job that runs until the user stops it
    // (the keyboard test); the session's KeyboardTest waits for it.
    bool runsWhileSelected = false;
    // The family's own choices (the terminal's options of this mode).
    std::vector<FamilyOption> options;
};

// The modes of the families, in their order: each family's own mode, then
// the external board's modes by radio index.
std::vector<ModeInfo> ModesOf(const FamilyRegistry& families);

// What the technician chose.
struct Selection {
    ModeInfo mode;
    // The first motherboard line containing this text.
    std::optional<std::string> board;
    // The cable list's item ("30 pin", "Use soldering wires").
    std::optional<std::string> cable;
    // The 1-to-1 box unticked: a mirrored cable or board.
    bool mirrored = false;
    // The family's own choices, by name (Family::applyOptions; MEC:
    // "mec-chip", the first chip of its list whose name contains the text,
    // and "mec-region": "flash", "flash+info" or "info", none: "flash").
    std::map<std::string, std::string> options;
};

enum class SessionVerb { SendSettings, Check, Read, ReadTwice, Verify, Write, KeyboardTest };

// How a step ended: as the engine recorded the operation's end (Ok,
// Failed; an end that recorded nothing is Failed), refused before it
// ran (Usage: a choice that does not exist or a control that is disabled
// with these choices, the client was told why), or stopped by the user.
enum class SessionStatus { Ok, Failed, Usage, Interrupted };

// What the session needs of its front end besides the UI port.
class SessionClient {
public:
    virtual ~SessionClient() = default;
    // A message of the front end's own, outside the log.
    virtual void Note(const std::string& text) = 0;
    // How many times the user has asked to stop so far (Ctrl+C).
    virtual int StopRequests() const = 0;
    // The answer of the file dialogs from now on; none: they are cancelled.
    virtual void AnswerFileDialogs(std::optional<std::string> file) = 0;
};

class Session {
public:
    // The program's subsystems are registered and its main window created.
    Session(Program& p, SessionClient& client);
    // A session of a front end that takes one step at a time (the window):
    // it asks nothing of a client (its dialogs ask the user).
    explicit Session(Program& p);

    // ---- one step at a time (the window) ----
    // Each takes one step of the user in the main window and returns as soon
    // as it has started: a job it starts runs on the worker and reports to
    // the log through the UI port. The verbs below are these steps and the
    // waits for their jobs.
    //
    // An item of the mode selector or of a list of the settings view (the
    // motherboard list, the cable list, the external board's choice): the
    // item is chosen and the control's handler runs.
    void Choose(const char* list, int index);
    // A button of the main window: SendSettings ("Send settings to the
    // programmer"), Check, Read, Write. A disabled button does nothing; the
    // other verbs are no buttons.
    void Press(SessionVerb verb);
    // The images the last operations left on the disk (the last read, the
    // backup and the image of the last write), for showing them.
    RecentImages Recent() const;

    // What the verb needs, with this selection, that this program does not
    // carry ("the external board choice", "writing in this mode", ...);
    // empty: everything is there.
    std::vector<std::string> Missing(const Selection& s, SessionVerb verb) const;

    // Chooses the mode and makes the choices as a user does. A mode that
    // runs while selected (the keyboard test) has started its job; its
    // choices are not made.
    SessionStatus Select(const Selection& s);

    // The verbs, after Select (before it: Usage, with a note). Each takes
    // the steps a user takes first: the settings where the mode needs them
    // and they were not sent since the selection, "Check connection" where
    // READ or WRITE is enabled only after it. A file is the one the family's
    // file dialog is answered with; a read saves into it (with ".bin" when
    // it has no extension).
    SessionStatus SendSettings();
    SessionStatus Check();
    SessionStatus Read(const std::string& file);
    // Two reads into files beside FILE; FILE is written only when they agree.
    SessionStatus ReadTwice(const std::string& file);
    // One read compared with FILE padded with FFh as a write pads it.
    SessionStatus Verify(const std::string& file);
    SessionStatus Write(const std::string& file);
    // The keyboard test the selection started: it runs until `seconds` pass
    // (none: until the user stops it), then "Exit" is pressed and its end
    // awaited.
    SessionStatus KeyboardTest(std::optional<double> seconds);

private:
    class Steps;
    // False, with a note, before a mode was chosen.
    bool Selected();
    // A verb's steps: the file dialogs answered with the file, the steps a
    // user takes first, then the verb's own.
    SessionStatus Prepared(SessionVerb verb, const std::optional<std::string>& file,
                           const std::function<SessionStatus(Steps&)>& action);
    Program& p_;
    SessionClient& client_;
    std::optional<Selection> selection_;
    // The settings were sent since the selection.
    bool settingsSent_ = false;
    // At the selection: the firmware updates and jobs so far.
    int updatesAtSelect_ = 0, threadsAtSelect_ = 0;
};

// The terminal's name of a verb ("settings", "check", "read", "verify",
// "write"; "keyboard" for the keyboard test).
const char* SessionVerbName(SessionVerb verb);

}  // namespace zjig
