// The MEC chip list: "MEC settings.txt" beside the program, one chip per
// line (CHIP=, FLASH_start=, FLASH_size_bytes=, INFO_start=, INFO_size_bytes=,
// found by substring), read into a table of 10 records when the mode "MEC
// JTAG" is chosen; the chip box and the region box of the MEC frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <map>
#include <string>

namespace zjig {

struct Program;

inline constexpr const char* kMecListFile = "MEC settings.txt";
inline constexpr int kMecRecords = 10;

struct MecInfo {
    uint8_t number = 0;  // 1-based position; 0: a free record
    std::string CHIP;
    int32_t FLASH_start = 0;
    int32_t FLASH_size_bytes = 0;
    int32_t INFO_start = 0;
    int32_t INFO_size_bytes = 0;
};

struct MecTable {
    std::array<MecInfo, kMecRecords> MEC_INFO{};
};

// The program's chip table (filled by the list's loading).
MecTable& MecChipTable(Program& p);

// A value the integer conversion rejects; the loading stops with an error
// box naming the line and the key.
class MecListFormatError : public std::runtime_error {
public:
    MecListFormatError(const std::string& line, const std::string& key, const std::string& value);
};

// The regions of ComboBox_MEC_flash_info, by item index.
enum class MecRegion { FlashOnly = 0, FlashAndInfo = 1, InfoOnly = 2 };
const char* MecRegionText(MecRegion r);  // "FLASH only", "FLASH + INFO", "INFO only"

// Loads the list: 0 when at least one chip was read, 1 when the file cannot
// be opened, 2 when it holds no usable chip line. A rejected number throws
// MecListFormatError (both boxes are left empty and disabled).
int LoadMecList(Program& p);
// Fills the first free record from one line (with its line end). Lines the
// table cannot take (an eleventh chip, a region that cannot be moved whole)
// are skipped with a red line naming the line and the key.
void ParseMecLine(Program& p, const std::string& line);
// The value text after the key, or empty: spaces after "=" are skipped; a
// space, a carriage return or a line feed ends the value.
std::string MecValueOf(const std::string& line, const std::string& key);
// The standard integer conversion: optional sign, decimal digits, or hex
// digits after "0x", "x" or "$" (either case); 32 bits (hex values above
// 7FFFFFFFh keep their bit pattern). nullopt when rejected.
std::optional<int32_t> MecStrToInt(const std::string& text);

// The selection of "MEC JTAG" (after the selector's common steps): loads the
// list; on success shows TForm_MEC, enables "View Settings/Log", shows the
// settings view and returns true (READ and WRITE come with the mode's chosen
// state); "Not found file: " or "Parameter error in file: " otherwise; a
// rejected number is shown in the error box and the mode stays off.
bool MecSelect(Program& p);

// A MEC chip was chosen in its list: fills the region box.
void ChooseMecChip(Program& p);
// The MEC family's own choices of a session ("mec-chip", "mec-region"), as
// the user makes them in the MEC frame; what the front end is told when one
// cannot be made, empty when they were made.
std::string MecApplyOptions(Program& p, const std::map<std::string, std::string>& options,
                            const std::string& mode);

// The chip and region chosen in the two boxes, checked against the table:
// nullopt when item 0 or an index outside the records in use is chosen, or
// when the region box's index is not a region the chip offers.
std::optional<MecInfo> MecChosenChip(Program& p);
std::optional<MecRegion> MecChosenRegion(Program& p, const MecInfo& chip);

}  // namespace zjig
