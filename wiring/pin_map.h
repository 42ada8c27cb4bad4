// Motherboard connection lists: the list files beside the program, the
// value extraction the families' pin maps are parsed with, and the handlers that keep "Send
// settings to the programmer" (and, through their families, windows such as the ENE soldering
// window) in step with the motherboard and cable lists.
//
// File format (common to every family's list): 8-bit text, one motherboard per
// line. A line ends at a line feed; carriage returns are dropped wherever they
// stand; bytes after the last line feed are not listed. Keys ("KSO3=", ...)
// are found by case-sensitive substring search, the first occurrence counts.
// The value is the character after the "=" and, if the line goes on, the one
// after it unless that one is a space; these one or two characters must be a
// decimal number (KSO3=123 gives 12). A key with nothing after its "=", or a
// value that is not a decimal number, is a format error of the line
// (MbListFormatError).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/family.h"

namespace zjig {

struct Program;

// A malformed value in a list line: the operation parsing it stops and the
// user is shown an error box (what()) naming the line and the key.
class MbListFormatError : public std::runtime_error {
public:
    MbListFormatError(const std::string& line, const std::string& key, const std::string& problem);
    const std::string& Line() const { return line_; }
    const std::string& Key() const { return key_; }

private:
    std::string line_, key_;
};

// Value extraction: nullopt when the key is absent; the one- or two-character
// decimal value otherwise. Throws MbListFormatError for a malformed value.
std::optional<uint8_t> ExtractPinValue(const std::string& line, const std::string& key);

// Loads a family's list (Family::boardList) into ComboBox_MB after its first
// item; 0 when loaded, 1 when the file cannot be opened (the list box is then
// left as it was).
int LoadMbList(Program& p, const Family::BoardList& list);
// The contact number a key gives in a line when present and in 1..32, else 0.
// Throws MbListFormatError.
uint8_t ReadPinValue(const std::string& line, const std::string& key);
// Cable size from the cable list's text ("30 pin" gives 30); 0 when the text
// does not contain "pin" or does not start with a number.
uint8_t CableSize(const std::string& ffcText);
// The cable list's text names the soldered wires ("Use soldering wires").
bool SolderingChosen(const std::string& ffcText);

// Enables or disables "Send settings to the programmer" by the chosen mode's
// rule on the cable and motherboard lists (ENE's also sets the 1-to-1 box).
void UpdateSendSettingsEnable(Program& p);
// A motherboard or a cable was chosen in its list: the send button's state,
// then every family's boardListChanged step.
void ChooseBoard(Program& p);
void ChooseCable(Program& p);

}  // namespace zjig
