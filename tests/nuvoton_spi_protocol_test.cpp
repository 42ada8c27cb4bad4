// The Nuvoton SPI frames and streams, byte for byte, against a scripted
// driver: what each sends, how many answer bytes it takes, and its limits.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "chips/nuvoton_spi/protocol.h"
#include "tests/support/script_driver.h"

namespace zjig::test {
namespace {

// The long-operation limit short too: an erase that never ends fails at once.
struct ScriptLinkShortErase : ScriptLink {
    // Every test in this file builds this rig, so any call that waits under the long-operation
    // limit gives up after 80 ms instead of the value ScriptLink sets.
    ScriptLinkShortErase() { limits.longOperationMs = 80; }
};

// Holds bytes 0, 1, ..., 255 in order, so a block that is shifted, cut short or padded on the wire
// differs from the expected bytes at the first misplaced position.
std::vector<uint8_t> Block256() {
    std::vector<uint8_t> b(256);
    std::iota(b.begin(), b.end(), uint8_t{0});
    return b;
}

struct FrameCase {
    const char* name;
    std::vector<uint8_t> answer;  // what the JIG answers the call's frame
    // Runs the frame against the link and folds whatever it returns into an int, so one EXPECT_EQ
    // compares every case in the table.
    std::function<int(JigLink&)> call;
    // The exact bytes the host must have written, compared as a whole, so one extra or missing
    // byte fails the case.
    std::vector<uint8_t> sent;
    int result;         // what the call returns (-1: nothing)
    size_t leftQueued;  // answer bytes the call must leave alone
};

TEST(NpceFrames, SendExactlyTheirBytesAndTakeExactlyTheirAnswer) {
    // Most answers end in a spare 0x33 that no call should take; leftQueued 1 checks that it is
    // still there, and so that each call stops at its own answer.
    const std::vector<FrameCase> cases = {
        {"ReadId",
         {0xEF, 0x40, 0x12, 0x99, 0x55},
         [](JigLink& l) {
             const auto id = NpceReadId(l);
             // Packs the four ID bytes big-endian: EF 40 12 99 gives 0xEF401299. The fifth byte,
             // 0x55, stays queued.
             return (id[0] << 24) | (id[1] << 16) | (id[2] << 8) | id[3];
         },
         {'N', 'Z'},
         static_cast<int>(0xEF401299u),
         1},
        {"StartReadStream",
         {},
         [](JigLink& l) {
             // Sends 'N' 'r' and reads nothing, so an empty answer leaves the queue at zero.
             NpceStartReadStream(l);
             return -1;
         },
         {'N', 'r'},
         -1,
         0},
        {"NextReadBlock",
         {},
         [](JigLink& l) {
             NpceRequestNextBlock(l);
             return -1;
         },
         {'r'},
         -1,
         0},
        {"EndReadStream",
         {1, 0x20, 0x33},
         [](JigLink& l) {
             // The status read takes two bytes here (1 and 0x20) and returns the first, 1, leaving
             // only the spare 0x33.
             NpceEndReadStream(l);
             return static_cast<int>(NpceReadStatus(l));
         },
         {'-'},
         1,
         1},
        {"Erase",
         {1, 0, 0x33},
         [](JigLink& l) { return static_cast<int>(NpceErase(l)); },
         {'N', 'e'},
         1,
         1},
        {"BlankCheck",
         {0, 0, 0x33},
         [](JigLink& l) { return static_cast<int>(NpceBlankCheck(l)); },
         {'N', 'x'},
         0,
         1},
        {"StartWrite",
         {'*', 0x33},
         [](JigLink& l) {
             NpceStartWriteStream(l);
             // The ready wait takes the single '*' and returns it, leaving 0x33.
             return static_cast<int>(NpceWaitReady(l));
         },
         {'N', 'w'},
         '*',
         1},
        {"NextWriteBlock",
         {'*'},
         [](JigLink& l) {
             NpceRequestNextWrite(l);
             return static_cast<int>(NpceWaitReady(l));
         },
         {'w'},
         '*',
         0},
        {"WriteBlock",
         {0, 0x33},
         [](JigLink& l) {
             const auto b = Block256();
             // The block goes out as its 256 bytes with no command byte in front. One answer byte,
             // 0, comes back as the result.
             return static_cast<int>(NpceWriteBlock(l, b.data()));
         },
         Block256(),
         0,
         1},
        {"EndWriteData",
         {'A', 0x33},
         [](JigLink& l) {
             // Sends the single byte 0x07 and takes one answer byte, 'A', leaving 0x33. Its return
             // value is not checked, so the case records -1.
             NpceEndWriteData(l);
             return -1;
         },
         {0x07},
         -1,
         1},
    };
    // Each case gets a fresh rig whose driver hands over exactly one scripted answer for the
    // call's frame.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptLinkShortErase s;
        s.driver.answers = {c.answer};
        EXPECT_EQ(c.call(s.link), c.result);
        EXPECT_EQ(s.driver.written, c.sent);
        // rx.size() counts the answer bytes still queued after the call.
        EXPECT_EQ(s.driver.rx.size(), c.leftQueued);
    }
}

TEST(NpceFrames, IdMatchesOnTheFirstThreeBytesOnly) {
    // Only EF 40 12 in the first three positions matches. A changed third byte fails, and so does
    // the right ID shifted one byte along. The fourth byte is never looked at.
    EXPECT_TRUE(NpceIdMatches({0xEF, 0x40, 0x12, 0x00}));
    EXPECT_TRUE(NpceIdMatches({0xEF, 0x40, 0x12, 0xFF}));
    EXPECT_FALSE(NpceIdMatches({0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(NpceIdMatches({0xEF, 0x40, 0x13, 0x00}));
    EXPECT_FALSE(NpceIdMatches({0x00, 0xEF, 0x40, 0x12}));
}

TEST(NpceFrames, ReadBlockTakesOneBlockAndRefusesALongerQueue) {
    ScriptLinkShortErase s;
    // Exactly 512 bytes make one block: all of them are taken and land in link.buffer up to index
    // 511.
    s.driver.rx.assign(512, 0xA5);
    NpceReadBlock(s.link, "data block");
    EXPECT_TRUE(s.driver.rx.empty());
    EXPECT_EQ(s.link.buffer[511], 0xA5);

    ScriptLinkShortErase longer;
    // One byte more than a block. The read must throw JigBlockOverrun reporting 513 queued against
    // 512 expected.
    longer.driver.rx.assign(513, 0xA5);
    longer.link.context = "block 3 of 256";
    try {
        NpceReadBlock(longer.link, "data block");
        ADD_FAILURE() << "a 513-byte queue was taken as a block";
    } catch (const JigBlockOverrun& e) {
        EXPECT_EQ(e.Queued(), 513u);
        EXPECT_EQ(e.Expected(), 512u);
    }
    EXPECT_EQ(longer.driver.rx.size(), 513u) << "nothing is read from a broken stream";
}

// The blank check's second byte may come late; it is waited for, so it is
// never taken as the first ready byte of the write.
TEST(NpceFrames, BlankCheckWaitsForItsSecondByte) {
    ScriptLinkShortErase s;
    // Only the first answer byte is scripted. When the driver runs dry, the hook queues 0x00 once
    // and clears itself, so the second byte arrives only after a starved read. The call still
    // returns 1, taken from the first byte, and leaves nothing queued.
    s.driver.answers = {{1}};
    s.driver.onStarve = [](ScriptDriver& d) {
        d.Queue({0x00});
        d.onStarve = nullptr;
    };
    EXPECT_EQ(NpceBlankCheck(s.link), 1);
    EXPECT_TRUE(s.driver.rx.empty());
}

struct SilentCase {
    const char* name;
    std::vector<uint8_t> answer;
    std::function<void(JigLink&)> call;
    // The number of answer bytes the call waits for, which JigNoAnswer must report back.
    uint32_t expected;
};

TEST(NpceFrames, AnswersThatDoNotComeEndWithNoAnswer) {
    const std::vector<SilentCase> cases = {
        {"ThreeIdBytes", {0xEF, 0x40, 0x12}, [](JigLink& l) { NpceReadId(l); }, 4},
        {"OneStatusByte", {1}, [](JigLink& l) { NpceReadStatus(l); }, 2},
        {"EraseSilent", {}, [](JigLink& l) { NpceErase(l); }, 2},
        {"BlankCheckOneByte", {1}, [](JigLink& l) { NpceBlankCheck(l); }, 2},
        {"HalfABlock", std::vector<uint8_t>(256, 0), [](JigLink& l) { NpceReadBlock(l, "b"); },
         512},
        {"NoBlockAnswer", {}, [](JigLink& l) { NpceWriteBlock(l, Block256().data()); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptLinkShortErase s;
        // The answer of the call's frame, or what a wait without a frame finds.
        s.driver.answers = {c.answer};
        // On starvation, this hook moves any remaining scripted answer into rx. Once answers is
        // empty nothing more ever arrives, so each call runs out of bytes short of its count and
        // must throw instead of returning.
        s.driver.onStarve = [](ScriptDriver& d) {
            if (d.answers.empty()) return;
            d.rx.insert(d.rx.end(), d.answers.front().begin(), d.answers.front().end());
            d.answers.pop_front();
        };
        try {
            c.call(s.link);
            ADD_FAILURE() << "returned without its answer";
        } catch (const JigNoAnswer& e) {
            // DeviceGone false marks a silent device rather than an unplugged one. Received equals
            // the scripted size, for example 3 of 4 ID bytes or 256 of 512 block bytes.
            EXPECT_FALSE(e.DeviceGone());
            EXPECT_EQ(e.Received(), c.answer.size());
            EXPECT_EQ(e.Expected(), c.expected);
        }
    }
}

}  // namespace
}  // namespace zjig::test
