/*
 * Loads the MEC chip list file into the program's shared ten-record table and drives the chip box
 * and the region box from it. MecSelect calls LoadMecList, which splits the file at line feeds and
 * passes each line to ParseMecLine. ParseMecLine finds keys with MecValueOf, converts them with
 * MecStrToInt and checks each region before it marks a record used. Used records always form a
 * prefix of the table, so chip box item i maps to record i-1. ChooseMecChip fills the region box
 * in MecRegion order; MecChosenChip and MecChosenRegion read both boxes back against the table,
 * and MecApplyOptions makes the same choices from session options.
 */
#include "chips/mec/mec_list.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/controls.h"
#include "app/log.h"
#include "app/operation.h"
#include "app/program.h"
#include "chips/mec/protocol.h"
#include "chips/mec/mec_controls.h"

namespace zjig {

namespace {
// Key under which the chip table is kept in the program's state; every function here reaches the
// same table through MecChipTable.
const Program::StateKey kMecTableKey{"MEC chip table"};
}  // namespace

MecTable& MecChipTable(Program& p) { return OwnedState<MecTable>(p, kMecTableKey); }

namespace {

// Strips every trailing carriage return and line feed, so a line with a CR LF ending is quoted in
// the log and in the error box without it.
std::string WithoutLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// Gives -1 for any character that is not a hex digit, which MecStrToInt treats as a rejection.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of a key converted, or nullopt when the line has none; a value
// the conversion rejects throws.
std::optional<int32_t> NumberOf(const std::string& line, const std::string& key) {
    // An absent key and a key with nothing after it both give empty text, so both count as missing
    // rather than as a format error. The throw unwinds through ParseMecLine and LoadMecList to
    // MecSelect's handler.
    const std::string text = MecValueOf(line, key);
    if (text.empty()) return std::nullopt;
    auto v = MecStrToInt(text);
    if (!v) throw MecListFormatError(line, key, text);
    return v;
}

// Why a region cannot be read, erased, written and verified whole; empty
// when it can.
std::string RegionProblem(int32_t start, int32_t size) {
    // A size of whole 2048-byte pages is also a whole number of 512-byte write blocks and
    // 1024-byte read blocks. The start is taken as unsigned, so a hex start above 7FFFFFFFh is a
    // high address. Start FFFFF800h with size 4096 ends at 100000800h and is refused; start
    // FFFFF000h with size 4096 ends exactly at 100000000h and passes.
    if (size <= 0) return "the size is not above 0";
    if (size % static_cast<int32_t>(kMecErasePage) != 0)
        return "the size is not a whole number of 2048-byte erase pages";
    const uint64_t end = uint64_t{static_cast<uint32_t>(start)} + static_cast<uint64_t>(size);
    if (end > 0x100000000ull) return "start + size lies beyond the 32-bit address space";
    return {};
}

void SkipLine(Program& p, const std::string& line, const std::string& key, const std::string& why) {
    AppendLog(p,
              std::string(kMecListFile) + ": chip line skipped, " + key + " " + why + ": \"" +
                  WithoutLineEnd(line) + "\"\n",
              colors::Red);
}

}  // namespace

// The message quotes the list file, the line without its line end, the key and the rejected value
// text.
MecListFormatError::MecListFormatError(const std::string& line, const std::string& key,
                                       const std::string& value)
    : std::runtime_error("Format error in the MEC chip list (" + std::string(kMecListFile) +
                         ").\n\nLine: \"" + WithoutLineEnd(line) + "\"\nKey \"" + key + "\": \"" +
                         value + "\" is not a valid integer value.\n\nPlease correct this line.") {}

// Falls back to empty text for a value outside the three enumerators.
const char* MecRegionText(MecRegion r) {
    switch (r) {
        case MecRegion::FlashOnly: return "FLASH only";
        case MecRegion::FlashAndInfo: return "FLASH + INFO";
        case MecRegion::InfoOnly: return "INFO only";
    }
    return "";
}

// Only the first occurrence of the key in the line counts. For key "CHIP=" and the line "CHIP=
// MEC1 FLASH_start=0", the two spaces are skipped and "MEC1" ends at the next space. A key
// followed only by spaces or the line end yields empty text, and tabs stay part of the value.
std::string MecValueOf(const std::string& line, const std::string& key) {
    const size_t at = line.find(key);
    if (at == std::string::npos) return {};
    std::string value;
    for (size_t i = at + key.size(); i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\r' || c == '\n') return value;
        if (c == ' ') {
            if (value.empty()) continue;
            return value;
        }
        value += c;
    }
    return value;
}

std::optional<int32_t> MecStrToInt(const std::string& text) {
    // Examples: "$FFFFFFFF" gives -1, "-$1" gives 0u - 1 and so also -1, "-2147483648" gives
    // INT32_MIN, and "2147483648" is rejected. Empty text, a prefix with no digits after it ("0x",
    // "$"), and any other character, including a trailing space, are rejected.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    bool hex = false;
    if (i < text.size() && text[i] == '$') {
        hex = true, ++i;
    } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        hex = true, ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true, i += 2;
    }
    if (i >= text.size()) return std::nullopt;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const int d =
            hex ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0) return std::nullopt;
        v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
        // The check runs after every digit, so the running value never passes 32 bits and the
        // 64-bit accumulator cannot overflow.
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    if (hex) {
        // Eight hex digits keep their bit pattern, as the conversion does.
        const auto bits = static_cast<uint32_t>(v);
        return static_cast<int32_t>(negative ? 0u - bits : bits);
    }
    if (negative) {
        // One more than the positive limit is allowed, because -2147483648 fits in 32 bits.
        if (v > 0x80000000ull) return std::nullopt;
        return static_cast<int32_t>(-static_cast<int64_t>(v));
    }
    if (v > 0x7FFFFFFFull) return std::nullopt;
    return static_cast<int32_t>(v);
}

void ParseMecLine(Program& p, const std::string& line) {
    auto& table = MecChipTable(p).MEC_INFO;
    const std::string chip = MecValueOf(line, "CHIP=");
    // Lines without a CHIP= value, such as blank lines, are ignored without a log line.
    if (chip.empty()) return;
    // Takes the first free record, which is also the record an earlier skipped line left behind,
    // so the used records stay contiguous from index 0.
    int free = -1;
    for (int i = 0; i < kMecRecords; ++i)
        if (table[i].number == 0) {
            free = i;
            break;
        }
    if (free < 0) {
        SkipLine(p, line, "CHIP=" + chip,
                 "does not fit: the list holds " + std::to_string(kMecRecords) + " chips");
        return;
    }
    MecInfo& r = table[free];
    r.CHIP = chip;
    const auto flashStart = NumberOf(line, "FLASH_start=");
    // When the flash start or the flash size is missing, the function returns with number still 0:
    // the record stays free and the next chip line takes it.
    if (!flashStart) return;
    r.FLASH_start = *flashStart;
    const auto flashSize = NumberOf(line, "FLASH_size_bytes=");
    if (!flashSize) return;
    r.FLASH_size_bytes = *flashSize;
    // The information block is optional. A size of 0 means the chip has none, which is what
    // ChooseMecChip and MecChosenRegion test.
    r.INFO_start = NumberOf(line, "INFO_start=").value_or(0);
    r.INFO_size_bytes = NumberOf(line, "INFO_size_bytes=").value_or(0);

    // A region the 2048-byte erase, the 512-byte write and the 1024-byte read
    // cannot cover whole would be moved in part: the line is not usable.
    auto skip = [&](const char* key, const std::string& why) {
        SkipLine(p, line, key, why);
        // Resetting the record frees it again and drops the name and numbers already stored.
        r = MecInfo{};
    };
    // Size faults are checked before the address range so that the log names the size key, with
    // RegionProblem giving the reason. After this check only the end beyond 32 bits can still
    // fail, and that is blamed on the start.
    if (r.FLASH_size_bytes <= 0 || r.FLASH_size_bytes % static_cast<int32_t>(kMecErasePage) != 0)
        return skip("FLASH_size_bytes=", RegionProblem(r.FLASH_start, r.FLASH_size_bytes));
    if (auto why = RegionProblem(r.FLASH_start, r.FLASH_size_bytes); !why.empty())
        return skip("FLASH_start=", why);
    if (r.INFO_size_bytes != 0) {
        if (r.INFO_size_bytes < 0 || r.INFO_size_bytes % static_cast<int32_t>(kMecErasePage) != 0)
            return skip("INFO_size_bytes=", RegionProblem(r.INFO_start, r.INFO_size_bytes));
        if (auto why = RegionProblem(r.INFO_start, r.INFO_size_bytes); !why.empty())
            return skip("INFO_start=", why);
        // The write buffer holds both regions one after the other.
        if (int64_t{r.FLASH_size_bytes} + r.INFO_size_bytes > INT32_MAX)
            return skip("INFO_size_bytes=", "makes the image larger than 2 GiB");
    }
    // Set only after every check has passed; the value runs from 1 to 10, and a nonzero value
    // marks the record as used.
    r.number = static_cast<uint8_t>(free + 1);
}

int LoadMecList(Program& p) {
    // Both boxes are emptied first, so a missing file, a list with no usable line or a throw from
    // ParseMecLine leaves them empty.
    p.form.SetItems(controls::kMecChipList, {});
    p.form.SetItems(controls::kMecRegionList, {});
    std::ifstream file(p.DataFile(kMecListFile), std::ios::binary);
    if (!file.is_open()) return 1;
    // Reads the whole file as bytes; binary mode keeps any carriage returns, which WithoutLineEnd
    // and MecValueOf handle.
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    file.close();

    auto& table = MecChipTable(p).MEC_INFO;
    // Drops the records of any earlier load before parsing.
    table.fill(MecInfo{});
    std::string line;
    // Each line is passed on together with its line feed, as ParseMecLine expects.
    for (char c : bytes) {
        line += c;
        if (c == '\n') {
            ParseMecLine(p, line);
            line.clear();
        }
    }
    // Text after the last line feed is not a line.

    if (table[0].number != 0) {
        // Item 0 is the prompt, so item i names record i-1, the mapping MecChosenChip relies on.
        // The loop can stop at the first free record because the used records form a prefix.
        std::vector<std::string> items{"Select chip"};
        for (const auto& r : table) {
            if (r.number == 0) break;
            items.push_back(r.CHIP);
        }
        p.form.SetItems(controls::kMecChipList, std::move(items));
        p.form.SetEnabled(controls::kMecChipList, true);
        // Starting on the prompt leaves no chip chosen and the region box empty until
        // ChooseMecChip runs.
        p.form.SetItemIndex(controls::kMecChipList, 0);
        return 0;
    }
    p.form.SetEnabled(controls::kMecChipList, false);
    p.form.SetEnabled(controls::kMecRegionList, false);
    return 2;
}

bool MecSelect(Program& p) {
    int result = 0;
    try {
        result = LoadMecList(p);
    } catch (const MecListFormatError& e) {
        // The table is cleared too, so chips read before the faulty line cannot be used. This path
        // returns before RecordOutcome and reports only through the error box.
        MecChipTable(p).MEC_INFO.fill(MecInfo{});
        p.form.SetItems(controls::kMecChipList, {});
        p.form.SetItems(controls::kMecRegionList, {});
        p.form.SetEnabled(controls::kMecChipList, false);
        p.form.SetEnabled(controls::kMecRegionList, false);
        p.ui.ErrorBox(e.what());
        return false;
    }
    if (result == 1) {
        AppendLog(p, "Not found file: ", colors::Red);
        AppendLog(p, std::string(kMecListFile) + "\n", colors::Black);
        AppendDataFolderLine(p);
    } else if (result == 2) {
        AppendLog(p, "Parameter error in file: ", colors::Red);
        AppendLog(p, std::string(kMecListFile) + "\n", colors::Black);
    } else {
        // The chip list and the soldering window; READ and WRITE come with
        // the chosen state.
        p.form.SetVisible(controls::kMecSolderWindow, true);
        p.form.SetEnabled(controls::kViewToggle, true);
        p.form.SetVisible(controls::kLog, false);
    }
    // Codes 1 and 2 record a failed outcome; success records nothing here.
    if (result != 0) RecordOutcome(p, false);
    return result == 0;
}

std::optional<MecInfo> MecChosenChip(Program& p) {
    const int item = p.form.ItemIndex(controls::kMecChipList);
    // Any index below 1, the prompt included, is refused. An index past the loaded records reaches
    // a record whose number is 0.
    if (item < 1 || item > kMecRecords) return std::nullopt;
    const MecInfo r = MecChipTable(p).MEC_INFO[static_cast<size_t>(item - 1)];
    if (r.number == 0) return std::nullopt;
    return r;
}

std::optional<MecRegion> MecChosenRegion(Program& p, const MecInfo& chip) {
    const int item = p.form.ItemIndex(controls::kMecRegionList);
    // Item 0 is valid for every chip. Items 1 and 2 equal the FlashAndInfo and InfoOnly values, so
    // the cast maps them, but only for a chip that has an information block.
    if (item == 0) return MecRegion::FlashOnly;
    if ((item == 1 || item == 2) && chip.INFO_size_bytes != 0) return static_cast<MecRegion>(item);
    return std::nullopt;
}

std::string MecApplyOptions(Program& p, const std::map<std::string, std::string>& options,
                            const std::string& mode) {
    const auto chip = options.find("mec-chip");
    // Without a chip option nothing is changed and no problem is reported.
    if (chip == options.end()) return {};
    if (!p.form.Enabled(controls::kMecChipList))
        return "the MEC chip list is disabled in mode " + mode;
    const auto items = p.form.Items(controls::kMecChipList);
    const size_t chosen = FirstItemContaining(items, chip->second);
    // An index of 0 counts as no match, since item 0 is the prompt; the listed chips start at item
    // 1.
    if (!chosen) {
        std::string text = "no MEC chip contains \"" + chip->second + "\"; the chips are:";
        for (size_t i = 1; i < items.size(); ++i) text += "\n  " + items[i];
        return text;
    }
    p.form.SetItemIndex(controls::kMecChipList, static_cast<int>(chosen));
    // Fills the region box for the new chip, as a click on the chip box would, before the region
    // is chosen.
    ChooseMecChip(p);
    const auto region = options.find("mec-region");
    const std::string name = region == options.end() ? "flash" : region->second;
    // "flash" is the default. "flash+info" picks item 1, and any other name picks item 2, INFO
    // only. A chip without an information block has one region item, so items 1 and 2 fail the
    // check below.
    const int index = name == "flash" ? 0 : name == "flash+info" ? 1 : 2;
    const auto regions = p.form.Items(controls::kMecRegionList);
    if (index >= static_cast<int>(regions.size()))
        return "chip " + items[chosen] + " has no information block: only --mec-region flash";
    p.form.SetItemIndex(controls::kMecRegionList, index);
    return {};
}

void ChooseMecChip(Program& p) {
    // Cleared first so that no region of the previously chosen chip remains.
    p.form.SetItems(controls::kMecRegionList, {});
    const auto chip = MecChosenChip(p);
    if (!chip) {
        p.form.SetEnabled(controls::kMecRegionList, false);
        return;
    }
    // Items are added in MecRegion order, so an item index equals the enum value that
    // MecChosenRegion casts to.
    p.form.AddItem(controls::kMecRegionList, MecRegionText(MecRegion::FlashOnly));
    p.form.SetItemIndex(controls::kMecRegionList, 0);
    if (chip->INFO_size_bytes != 0) {
        p.form.AddItem(controls::kMecRegionList, MecRegionText(MecRegion::FlashAndInfo));
        p.form.AddItem(controls::kMecRegionList, MecRegionText(MecRegion::InfoOnly));
    }
    p.form.SetEnabled(controls::kMecRegionList, true);
}

}  // namespace zjig
