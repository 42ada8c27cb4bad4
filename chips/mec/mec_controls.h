// The MEC family's controls: its frame in the main window's settings view
// (the chip list and the region list) and its soldering window.
#pragma once

namespace zjig::controls {

inline constexpr char kMecSolderWindow[] = "TForm_MEC";
inline constexpr char kMecGroup[] = "GroupBoxMEC";
inline constexpr char kMecChipList[] = "ComboBox_MEC_CHIP";
inline constexpr char kMecRegionList[] = "ComboBox_MEC_flash_info";

}  // namespace zjig::controls
