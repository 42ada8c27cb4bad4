/*
 * Reads, decodes, shows and writes the EDID of a panel EEPROM through the JIG, and describes it as
 * a family. DecodeEdidBase checks the 8-byte header, then pulls the manufacturer, product, serial,
 * date, version, monitor name and checksum from the base block; EdidSummaryLine and
 * EdidWriteWarning turn that into log text. A read runs in two steps sharing per-program state
 * under "edid.read": EdidReadBeforeSave collects the answer, then EdidSaveRead appends that same
 * answer to the read sink, so the save must come after the transfer. When the chip refuses, the
 * job returns Rejected and queues its red line to print after the end mark.
 */
#include "chips/edid/edid.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/image_sink.h"
#include "app/jig_open.h"
#include "app/log.h"
#include "app/main_form.h"
#include "app/operation.h"
#include "app/program.h"
#include "link/jig_link.h"

namespace zjig {

namespace {

constexpr uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
// The four 18-byte descriptors of the base block.
constexpr size_t kDescriptorOffsets[4] = {54, 72, 90, 108};
constexpr uint8_t kMonitorNameTag = 0xFC;

// Only digits, letters, '.' and '_' are shown as themselves; every other byte, space included,
// also prints '.', so a '.' in the dump does not tell which byte it was.
char DumpChar(uint8_t c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
        c == '_')
        return static_cast<char>(c);
    return '.';
}

std::string Hex2(uint8_t b) { return "0x" + HexText(b, 2); }

// A letter of the manufacturer ID: 1 is 'A', 26 is 'Z'.
char IdLetter(unsigned code) {
    // Codes 0 and 27 to 31 give '?', so a malformed ID still yields three characters.
    return code >= 1 && code <= 26 ? static_cast<char>('A' + code - 1) : '?';
}

// The text of a display descriptor (bytes 5-17): ends at a line feed, the
// padding spaces after it are dropped, unprintable bytes become '?'.
std::string DescriptorText(const uint8_t* d) {
    // Stops at byte 17 or the first line feed, whichever comes first; a 13-character name with no
    // line feed is kept whole, and trailing spaces are dropped in both cases.
    std::string text;
    for (size_t i = 5; i < 18 && d[i] != 0x0A; ++i)
        text += d[i] >= 0x20 && d[i] < 0x7F ? static_cast<char>(d[i]) : '?';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string ChecksumText(const EdidBaseInfo& info) {
    return "byte 127 is " + Hex2(info.checksumByte) + ", should be " + Hex2(info.correctChecksum);
}

// The dump and, when the bytes hold a base block, its summary line.
void ShowEdid(Program& p, const uint8_t* bytes) {
    // The dump is always logged, but the summary only when the header matches; the pointer must
    // hold kEdidSize bytes.
    EdidDump(p, bytes);
    if (auto info = DecodeEdidBase(std::span<const uint8_t>(bytes, kEdidSize)))
        AppendLog(p, EdidSummaryLine(*info), colors::Black);
}

}  // namespace

// The result is ':' plus 32 hex digits, a space, 16 dump characters and a newline; the 4-byte
// buffer holds two digits and the terminator.
std::string EdidDumpLine(const uint8_t* sixteen) {
    std::string line = ":";
    char hex[4];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", sixteen[i]);
        line += hex;
    }
    line += ' ';
    for (int i = 0; i < 16; ++i) line += DumpChar(sixteen[i]);
    line += '\n';
    return line;
}

void EdidDump(Program& p, const uint8_t* bytes) {
    // Logs one line per 16 bytes; a remainder under 16 bytes would not be dumped.
    for (size_t line = 0; line < kEdidSize / 16; ++line)
        AppendLog(p, EdidDumpLine(bytes + 16 * line), colors::Green);
}

bool EdidHasHeader(std::span<const uint8_t> bytes) {
    return bytes.size() >= sizeof kHeader &&
           std::equal(std::begin(kHeader), std::end(kHeader), bytes.begin());
}

std::optional<EdidBaseInfo> DecodeEdidBase(std::span<const uint8_t> bytes) {
    // Returns nothing for input shorter than the base block or without the header, so the caller
    // never decodes random bytes.
    if (bytes.size() < kEdidBaseBlockSize || !EdidHasHeader(bytes)) return std::nullopt;
    const uint8_t* b = bytes.data();
    EdidBaseInfo info;
    // Manufacturer ID: three 5-bit letters, big-endian, bit 15 reserved.
    const unsigned id = (unsigned{b[8]} << 8) | b[9];
    // Example: bytes 0x04 0x21 give id 0x0421; (id>>10)&31 = 1, (id>>5)&31 = 1 and id&31 = 1,
    // which is "AAA".
    info.manufacturer = {IdLetter((id >> 10) & 0x1F), IdLetter((id >> 5) & 0x1F),
                         IdLetter(id & 0x1F)};
    // Unlike the manufacturer ID, the product code and serial are little-endian.
    info.productCode = static_cast<uint16_t>(b[10] | (b[11] << 8));
    info.serialNumber = uint32_t{b[12]} | (uint32_t{b[13]} << 8) | (uint32_t{b[14]} << 16) |
                        (uint32_t{b[15]} << 24);
    info.week = b[16];
    info.year = 1990 + b[17];
    info.version = b[18];
    info.revision = b[19];
    // The first descriptor tagged as a monitor name wins; without one, monitorName stays empty and
    // the summary omits the name.
    for (size_t off : kDescriptorOffsets) {
        const uint8_t* d = b + off;
        // A display descriptor has a zero pixel clock; its tag is byte 3.
        if (d[0] == 0 && d[1] == 0 && d[3] == kMonitorNameTag) {
            info.monitorName = DescriptorText(d);
            break;
        }
    }
    // Sums bytes 0-126; the correct byte makes the low byte of the total zero, e.g. a sum of
    // 0x1234 needs 0xCC, because 0x34 + 0xCC = 0x100.
    unsigned sum = 0;
    for (size_t i = 0; i < kEdidBaseBlockSize - 1; ++i) sum += b[i];
    info.checksumByte = b[127];
    info.correctChecksum = static_cast<uint8_t>(-sum & 0xFF);
    info.checksumOk = static_cast<uint8_t>(sum + b[127]) == 0;
    return info;
}

std::string EdidSummaryLine(const EdidBaseInfo& info) {
    std::string s = "EDID: manufacturer " + info.manufacturer;
    char buf[64];
    std::snprintf(buf, sizeof buf, ", product 0x%04X, serial %u, ", info.productCode,
                  info.serialNumber);
    s += buf;
    const std::string year = std::to_string(info.year);
    // Week 0 means year only, 0xFF means model year, 1-54 is a week, and 55-254 is printed but
    // flagged invalid.
    if (info.week == 0)
        s += "year " + year;
    else if (info.week == 0xFF)
        s += "model year " + year;
    else if (info.week <= 54)
        s += "week " + std::to_string(info.week) + " of " + year;
    else
        s += "week " + std::to_string(info.week) + " (invalid) of " + year;
    s += ", version " + std::to_string(info.version) + "." + std::to_string(info.revision);
    if (info.monitorName) s += ", name \"" + *info.monitorName + "\"";
    s += info.checksumOk ? ", checksum OK\n" : ", checksum WRONG (" + ChecksumText(info) + ")\n";
    return s;
}

std::string EdidWriteWarning(std::span<const uint8_t> bytes) {
    // An empty string means no warning; both warnings let the write go ahead unchanged.
    auto info = DecodeEdidBase(bytes);
    if (!info)
        return "Warning: the file has no EDID header (00 FF FF FF FF FF FF 00); "
               "it is written as it is.\n";
    if (!info->checksumOk)
        return "Warning: the EDID checksum of the file is wrong (" + ChecksumText(*info) +
               "); it is written as it is.\n";
    return {};
}

namespace {

// The read between its transfer and its save: the answer.
struct EdidReadState {
    // Holds the answer between the transfer job and the save, which runs as a separate call.
    EdidReadAnswer answer{};
};
const Program::StateKey kEdidReadKey{"edid.read"};
EdidReadState& EdidReadOf(Program& p) { return OwnedState<EdidReadState>(p, kEdidReadKey); }

// A transfer whose chip said no: its red line follows the end mark 'O' the
// engine sends.
JobResult RejectedWith(Program& p, std::string line) {
    // The line is moved into a callback run after the engine's end mark 'O', so the red text
    // follows the mark in the log.
    p.op.afterEndMark.push_back(
        [line = std::move(line)](Program& q) { AppendLog(q, line, colors::Red); });
    return JobResult::Rejected();
}

}  // namespace

JobResult EdidReadBeforeSave(Program& p) {
    JigLink& link = p.link;
    AppendTimestampLine(p);
    ShowLog(p);
    AppendLog(p, "Reading EEPROM EDID ...\n", colors::Blue);
    EdidRequestRead(link);
    EdidReadState& read = EdidReadOf(p);
    // Clears the answer first so nothing from a previous read survives a short collection.
    read.answer = {};
    const EdidReadAnswer& answer = read.answer;
    // The surplus, if any, is purged already.
    const uint32_t surplus = EdidCollectReadAnswer(link, read.answer);

    // The answer is shown even when it is about to be rejected, so the technician sees what came
    // back.
    ShowEdid(p, answer.data());
    if (surplus > 0)
        return RejectedWith(p, "\n Answer too long: at least " +
                                   std::to_string(answer.size() + surplus) + " bytes instead of " +
                                   std::to_string(answer.size()) +
                                   ",\n the read is not valid !!!\n\n");
    if (EdidReadStatusOk(answer)) {
        AppendLog(p, "Reading from the EEPROM is completed successfully.\n", colors::Blue);
        return JobResult::Succeeded();
    }
    return RejectedWith(p, kEdidReadFailed);
}

bool EdidSaveRead(Program& p) {
    ImageSink& sink = ReadSink(p);
    // Saves exactly kEdidSize bytes of the stored answer, which was filled by EdidReadBeforeSave.
    const bool written = sink.Append(EdidReadOf(p).answer.data(), kEdidSize);
    if (!written) {
        sink.Close();
        AppendLog(p, "Error write file.\n", colors::Red);
        AppendLog(p, " (" + sink.Where() + ": " + sink.Why() + ")\n", colors::Black);
    }
    // Complete runs only after a successful append; any failure falls through to Discard, which
    // drops the partial file.
    if (written && sink.Complete("Save completed.\n")) return true;
    // No empty or partial panel image is left behind (a device stays).
    sink.Discard();
    return false;
}

Prepared EdidPrepareWrite(Program& p) {
    ShowLog(p);
    AppendTimestampLine(p);
    AppendLog(p, "Writing EEPROM EDID ...\n", colors::Blue);
    // Always Ready: the write needs no check here beyond logging its header lines.
    return Prepared::Ready;
}

JobResult EdidWrite(Program& p) {
    JigLink& link = p.link;
    // The file was checked before 'E' 'w' (the engine's open step); the image
    // goes out once the frame's answer is in: the file, 0xFF past its end.
    const std::span<const uint8_t> image(p.files.ChipImage.data(), kEdidSize);
    BeginTransfer(p);
    EdidStartWrite(link);
    // The image is dumped and a header or checksum problem is warned about, but neither stops the
    // write.
    ShowEdid(p, image.data());
    const std::string warning = EdidWriteWarning(image);
    if (!warning.empty()) AppendLog(p, warning, colors::Red);

    // A failed image transfer is reported after the end mark like a refused read.
    if (!EdidWriteImage(link, image.data())) return RejectedWith(p, kEdidWriteFailed);
    AppendLog(p, "Writing data to EEPROM is completed successfully.\n\n", colors::Blue);
    // Runs only after a successful write.
    LogVerifiedImage(p, image.data(), kEdidSize);
    return JobResult::Succeeded();
}

Family EdidFamily() {
    Family f;
    f.id = "edid";
    f.selectorItem = "EDID (LCD)";
    f.selectorOrder = 10;
    f.cliName = "edid";
    f.cliOrder = 60;
    f.fileFilter = kEdidFilter;
    f.initialFileName = "Noname";
    f.imageSize = kEdidSize;
    f.writeFileLine = "Write to EEPROM EDID file: ";
    // The image end mark for a refusal is the failure mark.
    f.refusedImageEnd = Family::RefusedImageEnd::FailureMark;
    f.prepareWrite = EdidPrepareWrite;
    f.onSelect = [](Program& p) {
        ShowLog(p);
        return true;
    };
    // Read jobs are split: readBeforeSave does the transfer and saveRead stores the answer
    // afterwards.
    f.savesAfterRead = true;
    f.readBeforeSave = EdidReadBeforeSave;
    f.saveRead = EdidSaveRead;
    f.readEndLine = "\n";
    f.write = EdidWrite;
    return f;
}

}  // namespace zjig
