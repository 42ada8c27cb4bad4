// The names of the main window's controls and of the windows it opens, in
// one place. The form model, the windows and the terminal know a control by
// its name; code names it through these constants, so that a misspelt name
// does not compile (the form model would take any text as a new control).
#pragma once

namespace zjig::controls {

// The windows.
inline constexpr char kMainWindow[] = "TForm_MAIN";
inline constexpr char kMessageWindow[] = "TForm_message";
inline constexpr char kEneSolderWindow[] = "TENE_for_solder";
inline constexpr char kKeyboardWindow[] = "TForm_KEYB";
inline constexpr char kMecSolderWindow[] = "TForm_MEC";

// The main window: the mode selector, the view toggle ("View Settings/Log"),
// the three main buttons and the log.
inline constexpr char kSelector[] = "CBox_Selector";
inline constexpr char kViewToggle[] = "BitBtn_Settings";
inline constexpr char kCheckConnection[] = "BitBtn_CheckConn";
inline constexpr char kRead[] = "BitBtn_READ";
inline constexpr char kWrite[] = "BitBtn_WRITE";
inline constexpr char kLog[] = "RichEdit";
inline constexpr char kClearLog[] = "BitBtn_clear";

// The settings view: the board wiring, the external board, the MEC frame
// and "Send settings to the programmer".
inline constexpr char kBoardGroup[] = "GroupBox1";
inline constexpr char kBoardList[] = "ComboBox_MB";
inline constexpr char kCableList[] = "ComboBox_FFC";
inline constexpr char kOneToOne[] = "CheckBox_OneToOne";
inline constexpr char kExternalBoard[] = "RadioGroup_EXT_BOARD";
inline constexpr char kMecGroup[] = "GroupBoxMEC";
inline constexpr char kMecChipList[] = "ComboBox_MEC_CHIP";
inline constexpr char kMecRegionList[] = "ComboBox_MEC_flash_info";
inline constexpr char kSendSettings[] = "BitBtn_SendSettings";

}  // namespace zjig::controls
