// The names of the main window's controls and of the windows it opens, in
// one place. The form model, the windows and the terminal know a control by
// its name; code names it through these constants, so that a misspelt name
// does not compile (the form model would take any text as a new control).
#pragma once

namespace zjig::controls {

// The windows of the engine (a family names its own windows and controls in
// its folder: chips/ene/pins.h, chips/mec/mec_controls.h,
// keyboard/keyboard_layout.h).
inline constexpr char kMainWindow[] = "TForm_MAIN";
inline constexpr char kMessageWindow[] = "TForm_message";

// The main window: the mode selector, the view toggle ("View Settings/Log"),
// the three main buttons and the log.
inline constexpr char kSelector[] = "CBox_Selector";
inline constexpr char kViewToggle[] = "BitBtn_Settings";
inline constexpr char kCheckConnection[] = "BitBtn_CheckConn";
inline constexpr char kRead[] = "BitBtn_READ";
inline constexpr char kWrite[] = "BitBtn_WRITE";
inline constexpr char kLog[] = "RichEdit";
inline constexpr char kClearLog[] = "BitBtn_clear";

// The settings view: the board wiring, the external board and "Send
// settings to the programmer" (the MEC frame is the MEC family's).
inline constexpr char kBoardGroup[] = "GroupBox1";
inline constexpr char kBoardList[] = "ComboBox_MB";
inline constexpr char kCableList[] = "ComboBox_FFC";
inline constexpr char kOneToOne[] = "CheckBox_OneToOne";
inline constexpr char kExternalBoard[] = "RadioGroup_EXT_BOARD";
inline constexpr char kSendSettings[] = "BitBtn_SendSettings";

}  // namespace zjig::controls
