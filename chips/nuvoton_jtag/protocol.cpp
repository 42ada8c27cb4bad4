#include "chips/nuvoton_jtag/protocol.h"

#include <cstdio>

#include "link/protocol.h"

namespace zjig {

uint32_t NuvShift32(JigLink& link, uint32_t value) {
    JtagShift(link, Shift::DR_SHIFT_32, value);  // exactly four answer bytes
    const auto& buf = link.buffer;
    return uint32_t{buf[0]} | (uint32_t{buf[1]} << 8) | (uint32_t{buf[2]} << 16) |
           (uint32_t{buf[3]} << 24);
}

std::array<uint8_t, 4> NuvReadJtagId(JigLink& link) {
    SendJigCommand(link, Frame::SPI_OFF);
    SendJigCommand(link, Frame::TestLogicReset);
    NuvShift32(link, 0xFFFFFFFF);
    return {link.buffer[0], link.buffer[1], link.buffer[2], link.buffer[3]};
}

std::string NuvIdText(const std::array<uint8_t, 4>& b) {
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", b[3], b[2], b[1], b[0]);
    return text;
}

uint32_t NuvIdValue(const std::array<uint8_t, 4>& b) {
    return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

DrPairs NpceRegWrite(uint32_t address, uint32_t value) {
    return {{11, address}, {13, value}, {9, 3}};
}

DrPairs NpceRegRead(uint32_t address) { return {{11, address}, {9, 1}, {12, 1}}; }

uint32_t SendDrPair(JigLink& link, const DrPair& pair) {
    JtagShift(link, Shift::DR_SHIFT, pair.selector);
    return NuvShift32(link, pair.value);
}

uint32_t SendDrPairs(JigLink& link, const DrPairs& pairs) {
    uint32_t last = 0;
    for (const auto& pair : pairs) last = SendDrPair(link, pair);
    return last;
}

std::vector<uint8_t> BuildJtagBatch(uint8_t mode, const DrPairs& entries) {
    const size_t length = 5 + 5 * entries.size();
    std::vector<uint8_t> frame;
    frame.reserve(length);
    frame.push_back('J');
    frame.push_back('W');
    frame.push_back(static_cast<uint8_t>(length));
    frame.push_back(static_cast<uint8_t>(length >> 8));
    frame.push_back(mode);
    for (const auto& e : entries) {
        frame.push_back(e.selector);
        for (int i = 0; i < 4; ++i) frame.push_back(static_cast<uint8_t>(e.value >> (8 * i)));
    }
    return frame;
}

uint8_t SendJtagBatch(JigLink& link, uint8_t mode, const DrPairs& entries,
                      const std::string& what) {
    const auto frame = BuildJtagBatch(mode, entries);
    link.WriteBytes(frame.data(), static_cast<uint32_t>(frame.size()));
    return link.ReadAck("answer to " + what);
}

DrPairs EraseBatchEntries(int n) {
    DrPairs e;
    auto add = [&](const DrPairs& more) { e.insert(e.end(), more.begin(), more.end()); };
    add(NpceRegWrite(0xFF0016, 6));
    add(NpceRegWrite(0xFF001E, 0xA0));
    add(NpceRegRead(0xFF001E));
    add(NpceRegWrite(0xFF0016, 0x20));
    add(NpceRegWrite(0xFF0017, 0));
    add(NpceRegWrite(0xFF0018, static_cast<uint32_t>(n) * 16));
    add(NpceRegWrite(0xFF0019, static_cast<uint32_t>(n) / 16));
    add(NpceRegWrite(0xFF001E, 0xA8));
    return e;
}

DrPairs StatusPollPairs() {
    DrPairs e;
    auto add = [&](const DrPairs& more) { e.insert(e.end(), more.begin(), more.end()); };
    add(NpceRegWrite(0xFF0016, 5));
    add(NpceRegWrite(0xFF001E, 0x81));
    add(NpceRegRead(0xFF001E));
    add(NpceRegRead(0xFF001A));
    return e;
}

DrPairs SetupBatchEntries() {
    DrPairs e = NpceRegWrite(0x107F0, 0x10400);
    e.insert(e.end(), {{1, 0x400}, {0, 0x400}, {2, 0x400}, {3, 0x10}});
    return e;
}

uint32_t RamBufferAddress(int block) { return block % 2 == 0 ? 0x10800 : 0x10900; }
uint32_t BufferSelectWord(int block) { return block % 2 == 0 ? 0 : 0x1000000; }

DrPairs DataBatchEntries(int block, const uint8_t* b) {
    auto word = [&](int i) {
        return uint32_t{b[4 * i]} | (uint32_t{b[4 * i + 1]} << 8) | (uint32_t{b[4 * i + 2]} << 16) |
               (uint32_t{b[4 * i + 3]} << 24);
    };
    DrPairs e{{11, RamBufferAddress(block)}, {13, word(0)}, {9, 0x7EB}};
    for (int i = 1; i < 64; ++i) e.push_back({13, word(i)});
    return e;
}

DrPairs CommitBatchEntries(int block, uint8_t crc) {
    const auto m = static_cast<uint32_t>(block);
    return {{11, 0x107F0},
            {13, 0x10077},
            {9, 0x6B},
            {13, 0x10000u + crc},
            {13, (m % 256) * 0x1000000u + 0xFF},
            {13, (m / 256) + BufferSelectWord(block)}};
}

uint8_t Crc8Maxim(const uint8_t* data, size_t n) {
    uint8_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x8C : crc >> 1;
    }
    return crc;
}

void NuvReadBlock(JigLink& link) {
    SendJigCommand(link, Frame::TwoBytesSendNoReadByte, 'J', 'R');
    link.ReadBlock(kNuvJtagBlockSize, "256-byte block after 'J' 'R'");
}

// ---- the preparation script ----

namespace {

std::optional<uint8_t> HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return std::nullopt;
}

std::string CharText(uint8_t c) {
    char buf[24];
    if (c >= 0x20 && c < 0x7F)
        std::snprintf(buf, sizeof buf, "'%c'", c);
    else
        std::snprintf(buf, sizeof buf, "byte 0x%02X", c);
    return buf;
}

// Reads hex digits of one line; the first refusal is kept.
class LineReader {
public:
    LineReader(const uint8_t* line, size_t length) : line_(line), length_(length) {}

    uint32_t Hex(size_t column, int digits) {
        uint32_t v = 0;
        for (int i = 0; i < digits; ++i) {
            const size_t c = column + static_cast<size_t>(i);
            if (error) return 0;
            if (c >= length_) {
                error = "column " + std::to_string(c) + " is read but the line ends at column " +
                        std::to_string(length_) + " (its carriage return)";
                return 0;
            }
            const auto d = HexValue(line_[c]);
            if (!d) {
                error = "column " + std::to_string(c) + ": " + CharText(line_[c]) +
                        " is not a hexadecimal digit";
                return 0;
            }
            v = (v << 4) | *d;
        }
        return v;
    }
    bool IsHexAt(size_t column) const {
        return column < length_ && HexValue(line_[column]).has_value();
    }

    std::optional<std::string> error;

private:
    const uint8_t* line_;
    size_t length_;
};

}  // namespace

ParsedScript ParseNuvScript(const uint8_t* data, size_t size) {
    ParsedScript out;
    if (size > kNuvScriptMaxSize) {
        out.error =
            ScriptError{0, "the script is " + std::to_string(size) + " bytes long, more than " +
                               std::to_string(kNuvScriptMaxSize)};
        return out;
    }
    size_t pos = 0;
    int number = 0;
    while (pos < size) {
        size_t lf = pos;
        while (lf < size && data[lf] != 0x0A) ++lf;
        if (lf >= size) break;  // text after the last line feed is not run
        ++number;
        const uint8_t* line = data + pos;
        const size_t bytes = lf - pos + 1;
        pos = lf + 1;
        auto refuse = [&](const std::string& reason) {
            out.error = ScriptError{number, reason};
            return out;
        };
        if (bytes > kNuvScriptLineBuffer)
            return refuse("the line is " + std::to_string(bytes) + " bytes long, more than the " +
                          std::to_string(kNuvScriptLineBuffer) + "-byte line buffer");
        size_t length = 0;
        while (line[length] != 0x0D && line[length] != 0x0A) ++length;
        if (line[length] != 0x0D) return refuse("the line has no carriage return");

        ScriptLine sl;
        sl.number = number;
        LineReader r(line, length);
        const uint8_t first = length > 0 ? line[0] : 0x0D;
        if (first == 'i') {
            sl.frames.push_back({ScriptFrame::IrShift, static_cast<uint8_t>(r.Hex(2, 2))});
        } else if (first == 'D') {
            sl.frames.push_back({ScriptFrame::DrShift32, 0, 0, r.Hex(2, 8)});
        } else if (first == 'd') {
            if (length < 7) {
                sl.frames.push_back({ScriptFrame::DrShift8, static_cast<uint8_t>(r.Hex(2, 2))});
            } else if (length >= 18 && line[15] == ' ' && r.IsHexAt(16) && r.IsHexAt(17)) {
                const auto c = static_cast<uint8_t>(r.Hex(16, 2));
                const auto x = static_cast<uint8_t>(r.Hex(2, 2));
                sl.frames.push_back({ScriptFrame::Combined, c, x, r.Hex(7, 8)});
            } else {
                sl.frames.push_back({ScriptFrame::DrShift8, static_cast<uint8_t>(r.Hex(2, 2))});
                if (length >= 8) sl.frames.push_back({ScriptFrame::DrShift32, 0, 0, r.Hex(7, 8)});
            }
        }
        if (r.error) return refuse(*r.error);
        out.lines.push_back(std::move(sl));
    }
    return out;
}

void SendScriptFrame(JigLink& link, const ScriptFrame& f) {
    switch (f.kind) {
        case ScriptFrame::IrShift: JtagShift(link, Shift::IR_SHIFT, f.a); break;
        case ScriptFrame::DrShift8: JtagShift(link, Shift::DR_SHIFT, f.a); break;
        case ScriptFrame::DrShift32: NuvShift32(link, f.v); break;
        case ScriptFrame::Combined: {
            auto& buf = link.buffer;
            buf[0] = 'J', buf[1] = 'T', buf[2] = f.a, buf[3] = f.x;
            for (int i = 0; i < 4; ++i) buf[4 + i] = static_cast<uint8_t>(f.v >> (8 * i));
            link.WriteBuffer(8);
            link.ReadAck("answer to 'J' 'T' (combined shift)");
            break;
        }
    }
}

}  // namespace zjig
