// The one port through which the engine reaches a user interface: the Qt
// windows, the command-line front end and the tests each implement it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zjig {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

namespace colors {
inline constexpr Rgb Black{0, 0, 0};
inline constexpr Rgb Red{255, 0, 0};
inline constexpr Rgb Blue{0, 0, 255};
inline constexpr Rgb Fuchsia{255, 0, 255};
inline constexpr Rgb Green{0, 128, 0};
inline constexpr Rgb Purple{128, 0, 128};
inline constexpr Rgb Lime{0, 255, 0};
inline constexpr Rgb Yellow{255, 255, 0};
inline constexpr Rgb SkyBlue{166, 202, 240};
inline constexpr Rgb Navy{0, 0, 128};
}  // namespace colors

const char* ColorName(Rgb c);  // "red", "blue", ... or "rgb(r,g,b)"

struct GaugeState {
    Rgb color = colors::Blue;
    int maximum = 100;
    int progress = 0;
    // Whole percentage as drawn: progress clamped to 0..maximum; 0 whenever
    // maximum is 0 or less (an empty bar, whatever the progress).
    int Percent() const;
};

// The keyboard test's picture: one square per pair (i, j) of the JIG
// connector's contacts, 1 <= i < j <= 32.
struct KeyboardPair {
    int i = 0, j = 0;
    friend bool operator==(const KeyboardPair&, const KeyboardPair&) = default;
};
// The keyboard test's two options as its window shows them.
struct KeyboardOptions {
    bool buzzerOff = false;    // pause instead of sounding the JIG's buzzer
    bool hideCurrent = false;  // hide the pairs closed at this moment
    friend bool operator==(const KeyboardOptions&, const KeyboardOptions&) = default;
};

// What a file dialog is set up with before it is shown.
struct FileDialogRequest {
    std::string title;        // "Save file" or "Read file"
    std::string initialName;  // e.g. "ENE_"
    std::string defaultExt;   // ".bin"
    std::string filter;       // "BIN file ENE (*.bin)|*.bin|other|*.*"
};

class UiPort {
public:
    virtual ~UiPort() = default;

    // Log and gauge: called from the window thread and from the worker; each
    // thread's calls must appear in the order it made them.
    virtual void AppendLog(const std::string& text, Rgb color) = 0;
    virtual void ClearLog() = 0;
    virtual void GaugeChanged(const GaugeState& state) = 0;

    // A control (or window) of the form model changed; the port re-reads it
    // from the model. Any thread.
    virtual void ControlChanged(const std::string& name) = 0;

    // The "Please push reset button!" pop-up of the firmware update opens
    // (true) or closes (false; also raised when it was not open). Any thread.
    virtual void ResetPromptShown(bool shown) { (void)shown; }

    // The keyboard test. Any thread, in the order the test's state changed;
    // an implementation must not call back into the engine. A pair's square took a colour: sky blue
    // (not reported since the last clear), red and yellow in turn (reported), black (hidden).
    virtual void KeyboardPairChanged(KeyboardPair pair, Rgb color) {
        (void)pair;
        (void)color;
    }
    // The test's window opens (true) when the test starts and closes when it ends.
    virtual void KeyboardTestShown(bool shown) { (void)shown; }
    // The test set its options (both off at its start, "Hide current" off on a clear).
    virtual void KeyboardOptionsChanged(const KeyboardOptions& options) { (void)options; }

    // Dialogs: window thread only. nullopt when the user cancels. The save
    // dialog asks before replacing an existing file.
    virtual std::optional<std::string> ChooseSaveFile(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> ChooseOpenFile(const FileDialogRequest& request) = 0;
    // The standard error box (for example a malformed number in a list file).
    virtual void ErrorBox(const std::string& text) = 0;
    // Opens a web address in the default browser; the result is ignored.
    virtual void OpenUrl(const std::string& url) = 0;

    // A yes/no question whose default answer is no; true for yes. Window
    // thread. A user interface that cannot ask answers no.
    virtual bool AskYesNo(const std::string& question) {
        (void)question;
        return false;
    }
    // Waits on the window thread until the worker has ended: `idle(limit)`
    // blocks at most limit and says whether it has. The windows keep being
    // drawn meanwhile and take no input. Default: just waits.
    virtual void WaitForWorker(const std::function<bool(std::chrono::milliseconds)>& idle) {
        while (!idle(std::chrono::milliseconds(100))) {}
    }
};

}  // namespace zjig
