// The wire protocol's frames, byte for byte, and its two waiting rules.
#include <gtest/gtest.h>

#include "app/program.h"
#include "link/protocol.h"
#include "tests/support/script_driver.h"

namespace zjig::test {
namespace {

struct FrameCase {
    Frame frame;
    uint8_t a, b;
    std::vector<uint8_t> sent;
    uint32_t answerBytes;  // bytes the frame waits for
};

TEST(SendJigCommand, SendsEveryNamedFrameByteForByte) {
    const std::vector<FrameCase> cases = {
        {Frame::RESET_ALTERA, 0, 0, {0x53, 0x52}, 1},
        {Frame::WR_ALTERA_REG, 64, 0xA0, {0x53, 0x57, 64, 0xA0}, 1},
        {Frame::RD_ALTERA_REG, 0, 0, {0x53, 0x72}, 4},
        {Frame::OneByteSend, 'I', 0, {0x49}, 1},
        {Frame::TwoBytesSend, 'K', 'V', {0x4B, 0x56}, 1},
        {Frame::ByteSendNoReadByte, 'N', 0, {0x4E}, 0},
        {Frame::TwoBytesSendNoReadByte, 'K', 'R', {0x4B, 0x52}, 0},
        {Frame::SPI_OFF, 0, 0, {0x4A, 0x58}, 1},
        {Frame::SPI_ON, 0, 0, {0x4A, 0x53}, 1},
        {Frame::TestLogicReset, 0, 0, {0x4A, 0x31}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FrameName(c.frame));
        ScriptLink s;
        // Two more answer bytes than awaited: a frame must take exactly its own.
        std::vector<uint8_t> answer;
        for (uint32_t i = 0; i < c.answerBytes + 2; ++i) answer.push_back(0x10 + i);
        s.driver.answers = {answer};
        SendJigCommand(s.link, c.frame, c.a, c.b);
        EXPECT_EQ(s.driver.written, c.sent);
        EXPECT_EQ(s.driver.rx.size(), 2u);
        for (uint32_t i = 0; i < c.answerBytes; ++i) EXPECT_EQ(s.link.buffer[i], 0x10 + i);
    }
}

TEST(SendJigCommand, NoReadFramesReturnAtOnceLeavingTheAnswerQueued) {
    ScriptLink s;
    s.driver.answers = {{'G'}};
    SendJigCommand(s.link, Frame::ByteSendNoReadByte, 'N');
    SendJigCommand(s.link, Frame::TwoBytesSendNoReadByte, 'K', 'W');
    EXPECT_TRUE(s.driver.readSizes.empty());
    EXPECT_EQ(s.driver.rx.size(), 1u);
}

TEST(SendJigCommand, QueueWaitNeverConsumesAPartialAnswer) {
    ScriptLink s;
    s.driver.answers = {{1, 2}};
    int starved = 0;
    s.driver.onStarve = [&](ScriptDriver& d) {
        if (++starved == 3) d.Queue({3, 4});
    };
    SendJigCommand(s.link, Frame::RD_ALTERA_REG);
    EXPECT_EQ(s.driver.readSizes, (std::vector<uint32_t>{4}));
    EXPECT_EQ(std::vector<uint8_t>(s.link.buffer.begin(), s.link.buffer.begin() + 4),
              (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(JtagShift, Frames) {
    {
        ScriptLink s;
        s.driver.answers = {{0x78, 0x56, 0x34, 0x12}};
        JtagShift(s.link, Shift::DR_SHIFT_32, 0x12345678);
        EXPECT_EQ(s.driver.written, (std::vector<uint8_t>{0x4A, 0x44, 0x78, 0x56, 0x34, 0x12}));
        EXPECT_EQ(s.link.lastRead, 4u);
    }
    {
        ScriptLink s;
        s.driver.answers = {{1}, {2}};
        JtagShift(s.link, Shift::IR_SHIFT, 0x1FE);
        JtagShift(s.link, Shift::DR_SHIFT, 0x07);
        EXPECT_EQ(s.driver.written, (std::vector<uint8_t>{0x4A, 0x69, 0xFE, 0x4A, 0x64, 0x07}));
    }
}

TEST(JtagShift, AThirtyTwoBitAnswerIsExactlyFourBytes) {
    // Three bytes and silence: no answer, and nothing is taken, so the three
    // bytes cannot pass for this answer or shift the next one.
    ScriptLink s;
    s.driver.answers = {{0x78, 0x56, 0x34}};
    EXPECT_THROW(JtagShift(s.link, Shift::DR_SHIFT_32, 0x12345678), JigNoAnswer);
    EXPECT_TRUE(s.driver.readSizes.empty());
    EXPECT_EQ(s.driver.rx.size(), 3u);
    // Five came: the shift takes its four; the fifth came before the next
    // frame, so it cannot be that frame's answer and is refused there.
    ScriptLink t;
    t.driver.answers = {{1, 2, 3, 4, 'o'}, {'o'}};
    JtagShift(t.link, Shift::DR_SHIFT_32, 0);
    EXPECT_EQ(t.link.buffer[3], 4);
    EXPECT_EQ(t.driver.rx.size(), 1u);
    EXPECT_THROW(JtagShift(t.link, Shift::DR_SHIFT, 0x07), JigStrayBytes);
}

TEST(Waits, SilenceEndsWithNoAnswerNamingTheWait) {
    ScriptLink s;
    s.link.context = "block 17 of 512";
    try {
        SendJigCommand(s.link, Frame::WR_ALTERA_REG, 16, 1);
        FAIL() << "no answer was awaited";
    } catch (const JigNoAnswer& e) {
        EXPECT_FALSE(e.DeviceGone());
        EXPECT_NE(std::string(e.what()).find("'S' 'W'"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("block 17 of 512"), std::string::npos);
    }
}

TEST(Waits, AGoneDeviceEndsTheWaitAtOnce) {
    ScriptLink s;
    s.limits.idleMs = 60000;
    s.driver.onStarve = [](ScriptDriver& d) { d.gone = true; };
    try {
        SendJigCommand(s.link, Frame::RESET_ALTERA);
        FAIL();
    } catch (const JigNoAnswer& e) {
        EXPECT_TRUE(e.DeviceGone());
    }
}

TEST(Waits, ALinkThatIsNotOpenCannotBeWaitedOn) {
    ScriptLink s;
    s.link.isOpen = false;
    EXPECT_THROW(s.link.ReadAck("anything"), JigNoAnswer);
    SendJigCommand(s.link, Frame::ByteSendNoReadByte, 'X');  // writes on a closed link are dropped
    EXPECT_TRUE(s.driver.written.empty());
}

}  // namespace
}  // namespace zjig::test
