// Fuzz target: the Nuvoton JTAG preparation script "NUVOTON.vss", checked
// whole before anything is sent, and the frames its lines send.
//
// Input: the script file.
// Properties: the check accepts exactly the scripts the format allows (every
// line ending in a line feed fits the 128-byte line buffer, its first CR/LF
// is a CR, every column read holds a hexadecimal digit before the line's
// CR) and refuses the others naming the first bad line; an accepted script
// runs every line that ends in a line feed, in order, each sending the
// frames of the format table, byte for byte.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chips/nuvoton_jtag/protocol.h"
#include "link/jig_link.h"
#include "tests/fuzz/support/answer_jig.h"
#include "tests/fuzz/support/friendly_jig.h"

using namespace zjig;
using namespace zjig::fuzz;

namespace {

using Bytes = std::vector<uint8_t>;

// The format of the script, read off its description.
struct Reference {
    std::vector<Bytes> frames;  // every frame of the script, in order
    size_t lines = 0;
    int refusedLine = -1;  // -1: accepted; 0: the whole file
};

std::optional<int> Digit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;  // accepted as well
    return std::nullopt;
}

Reference Translate(const uint8_t* data, size_t size) {
    Reference r;
    if (size > kNuvScriptMaxSize) {
        r.refusedLine = 0;
        return r;
    }
    size_t pos = 0;
    int number = 0;
    for (;;) {
        size_t lf = pos;
        while (lf < size && data[lf] != '\n') ++lf;
        if (lf >= size) break;
        ++number;
        const uint8_t* line = data + pos;
        const size_t bytes = lf - pos + 1;
        pos = lf + 1;
        size_t length = 0;
        while (line[length] != '\r' && line[length] != '\n') ++length;
        bool bad = bytes > kNuvScriptLineBuffer || line[length] != '\r';
        auto hex = [&](size_t column, int digits) {
            uint32_t v = 0;
            for (int i = 0; i < digits; ++i) {
                const size_t c = column + static_cast<size_t>(i);
                const auto d = c < length ? Digit(line[c]) : std::nullopt;
                if (!d) bad = true;
                v = (v << 4) | static_cast<uint32_t>(d.value_or(0));
            }
            return v;
        };
        auto le = [](uint32_t v) {
            return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        };
        auto dr32 = [&](uint32_t v) {
            Bytes f{'J', 'D'};
            const Bytes b = le(v);
            f.insert(f.end(), b.begin(), b.end());
            return f;
        };
        std::vector<Bytes> frames;
        const uint8_t first = length > 0 ? line[0] : '\r';
        if (!bad && first == 'i') {
            frames.push_back({'J', 'i', uint8_t(hex(2, 2))});
        } else if (!bad && first == 'D') {
            frames.push_back(dr32(hex(2, 8)));
        } else if (!bad && first == 'd') {
            if (length < 7) {
                frames.push_back({'J', 'd', uint8_t(hex(2, 2))});
            } else if (length >= 18 && line[15] == ' ' && Digit(line[16]) && Digit(line[17])) {
                Bytes f{'J', 'T', uint8_t(hex(16, 2)), uint8_t(hex(2, 2))};
                const Bytes b = le(hex(7, 8));
                f.insert(f.end(), b.begin(), b.end());
                frames.push_back(f);
            } else {
                frames.push_back({'J', 'd', uint8_t(hex(2, 2))});
                if (length >= 8) frames.push_back(dr32(hex(7, 8)));
            }
        }
        if (bad) {
            r.refusedLine = number;
            r.frames.clear();
            return r;
        }
        r.frames.insert(r.frames.end(), frames.begin(), frames.end());
        ++r.lines;
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ParsedScript parsed = ParseNuvScript(data, size);
    const Reference want = Translate(data, size);

    if (parsed.error) {
        if (want.refusedLine != parsed.error->line)
            PropertyFailed("the check refused line " + std::to_string(parsed.error->line) + " (" +
                           parsed.error->reason + "); the format refuses line " +
                           std::to_string(want.refusedLine));
        if (parsed.error->reason.empty()) PropertyFailed("a refusal without its reason");
        return 0;
    }
    if (want.refusedLine >= 0)
        PropertyFailed("the check accepted a script the format refuses at line " +
                       std::to_string(want.refusedLine));
    if (parsed.lines.size() != want.lines)
        PropertyFailed("the script runs " + std::to_string(parsed.lines.size()) + " lines of " +
                       std::to_string(want.lines));
    for (size_t k = 0; k < parsed.lines.size(); ++k)
        if (parsed.lines[k].number != static_cast<int>(k + 1))
            PropertyFailed("line numbers out of order");

    // The frames each line sends, on a JIG that answers them.
    FriendlyJig jig(FriendlyJig::Acknowledge);
    WaitLimits limits;
    JigLink link;
    OpenJig(link, jig, limits);
    const size_t before = jig.Frames().size();
    for (const auto& line : parsed.lines)
        for (const auto& frame : line.frames) SendScriptFrame(link, frame);
    link.Close();
    const auto frames = jig.Frames();
    const std::vector<Bytes> sent(frames.begin() + static_cast<std::ptrdiff_t>(before),
                                  frames.end());
    if (sent != want.frames)
        PropertyFailed("the script sent " + std::to_string(sent.size()) + " frames, the format " +
                       std::to_string(want.frames.size()) + " (or other bytes)");
    return 0;
}
