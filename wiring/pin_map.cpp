/*
 * Reads motherboard list files into the board list box and parses key values out of list lines.
 * LoadMbList splits the file into lines placed after the family's first item, then resets the
 * board, cable and one-to-one controls. ExtractPinValue finds a key and reads its value, and
 * ReadPinValue narrows that value to contacts 1..32. The choose handlers refresh the send button
 * first and then run every family's boardListChanged step.
 */
#include "wiring/pin_map.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "app/controls.h"
#include "app/log.h"
#include "app/program.h"

namespace zjig {

MbListFormatError::MbListFormatError(const std::string& line, const std::string& key,
                                     const std::string& problem)
    : std::runtime_error("Format error in the motherboard list.\n\nLine: \"" + line + "\"\nKey \"" +
                         key + "\": " + problem + "\n\nPlease correct this line of the list file."),
      line_(line),
      key_(key) {}

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
}  // namespace

std::optional<uint8_t> ExtractPinValue(const std::string& line, const std::string& key) {
    const size_t at = line.find(key);
    if (at == std::string::npos) return std::nullopt;
    // Example: in "CS=7 CLK=12", the key "CS=" ends at 3, line[3] is '7' and line[4] is a space,
    // so the value is 7; "CLK=" gives 12.
    const size_t pos = at + key.size();
    if (pos >= line.size()) throw MbListFormatError(line, key, "no value after \"=\".");
    std::string value(1, line[pos]);
    // Any character other than a space is taken as the second character, so "CS=7," gives "7," and
    // throws.
    if (pos + 1 < line.size() && line[pos + 1] != ' ') value += line[pos + 1];
    for (char c : value)
        if (!IsDigit(c))
            throw MbListFormatError(line, key, "\"" + value + "\" is not a decimal number.");
    return static_cast<uint8_t>(std::stoi(value));
}

int LoadMbList(Program& p, const Family::BoardList& list) {
    // An empty file name returns 1 like an unopened file, and the list box is left untouched.
    if (list.fileName.empty()) return 1;
    std::ifstream file(p.DataFile(list.fileName), std::ios::binary);
    if (!file.is_open()) return 1;
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    file.close();

    std::vector<std::string> items;
    // The family's first item stays at index 0, which the lines below choose.
    items.push_back(list.firstItem);
    std::string line;
    for (char c : bytes) {
        if (c == '\n') {
            items.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    // The remainder after the last line feed is not listed.
    p.form.SetItems(controls::kBoardList, std::move(items));
    p.form.SetItemIndex(controls::kBoardList, 0);
    p.form.SetItemIndex(controls::kCableList, 0);
    p.form.SetChecked(controls::kOneToOne, true);
    return 0;
}

uint8_t ReadPinValue(const std::string& line, const std::string& key) {
    auto v = ExtractPinValue(line, key);
    // Format errors still throw; a present value outside 1..32, such as "KSO3=0" or "KSO3=40",
    // gives 0 just like an absent key.
    if (!v || *v < 1 || *v > 32) return 0;
    return *v;
}

uint8_t CableSize(const std::string& ffcText) {
    if (!Has(ffcText, "pin")) return 0;
    // The number in the first two characters ("24 pin" .. "32 pin"); text
    // typed into the box that does not start with a number gives no size.
    int n = 0;
    // The loop stops at the first non-digit: "9 pin" gives 9, and "pin 30" gives 0.
    for (size_t i = 0; i < 2 && i < ffcText.size() && IsDigit(ffcText[i]); ++i)
        n = n * 10 + (ffcText[i] - '0');
    return static_cast<uint8_t>(n);
}

bool SolderingChosen(const std::string& ffcText) { return Has(ffcText, "soldering "); }

void UpdateSendSettingsEnable(Program& p) {
    const Family* chosen = p.families.BySelectorItem(p.form.Text(controls::kSelector));
    // Enabled when the selector text matches no family or the family has no rule; otherwise the
    // family's rule decides.
    const bool enable = !chosen || !chosen->sendSettingsAllowed || chosen->sendSettingsAllowed(p);
    p.form.SetEnabled(controls::kSendSettings, enable);
}

namespace {
void ListClicked(Program& p) {
    UpdateSendSettingsEnable(p);
    // Runs for every family, not only the chosen one.
    for (const Family& f : p.families.All())
        if (f.boardListChanged) f.boardListChanged(p);
}
}  // namespace

void ChooseBoard(Program& p) { ListClicked(p); }
void ChooseCable(Program& p) { ListClicked(p); }

}  // namespace zjig
