// The MEC frames byte for byte against a scripted driver.
#include <gtest/gtest.h>

#include "chips/mec/protocol.h"
#include "tests/support/script_driver.h"

namespace zjig::test {
namespace {

TEST(MecFrames, ReadJtagIdWordAndWrite) {
    {
        ScriptLink s;
        s.driver.answers = {{'A'}, {'A'}, {'A'}, {0x12, 0x34, 0x56, 0x78}};
        EXPECT_EQ(MecReadJtagId(s.link), 0x12345678u);
        EXPECT_EQ(s.driver.written, (std::vector<uint8_t>{'S', 'R', 'J', 'X', 'J', '1', 'M', 'j'}));
    }
    {
        ScriptLink s;
        s.driver.answers = {{0xAB, 0x01, 0xC2, 0x0F, 0x99}};
        EXPECT_EQ(MecReadWord(s.link, 0xFF390C), "AB01C20F");
        EXPECT_EQ(s.driver.written, (std::vector<uint8_t>{0x4D, 0x72, 0x00, 0xFF, 0x39, 0x0C}));
        EXPECT_EQ(s.link.buffer[3], 0x0F);  // callers test bits of the fourth byte
    }
    struct WriteCase {
        uint8_t answer;
        bool failed;
    };
    for (auto c : {WriteCase{0x01, false}, WriteCase{0x00, true}, WriteCase{0xFF, true}}) {
        ScriptLink s;
        s.driver.answers = {{c.answer}};
        EXPECT_EQ(MecWriteWord(s.link, 0x00FF3904, 0xCAFEBABE), c.failed);
        EXPECT_EQ(s.driver.written, (std::vector<uint8_t>{0x4D, 0x77, 0x00, 0xFF, 0x39, 0x04, 0xCA,
                                                          0xFE, 0xBA, 0xBE}));
    }
}

TEST(MecFrames, ReleaseWordStatusAndStreams) {
    {
        ScriptLink s;
        s.driver.answers = {{'A'}, {'A'}};
        MecReleaseJtag(s.link);
        EXPECT_EQ(s.driver.written, (std::vector<uint8_t>{'S', 'R', 'J', 'S'}));
    }
    {
        ScriptLink s;
        s.driver.answers = {{0x00, 0x00, 0x00, 0x19, 0x00}};
        const MecWord w = MecReadWordFull(s.link, 0xFF390C);
        EXPECT_EQ(w.value, 0x19u);
        EXPECT_EQ(w.status, 0);
    }
    {
        // A bulk read: 'M' 'R' and the address, a block of 1024 bytes with
        // its status byte, 'N', 'X'.
        ScriptLink s;
        MecStartBulkRead(s.link, 0x00040000);
        std::vector<uint8_t> block(1024, 0xA5);
        block.push_back(1);
        s.driver.rx.insert(s.driver.rx.end(), block.begin(), block.end());
        EXPECT_EQ(MecReadBlock(s.link, "block"), 1);
        EXPECT_EQ(s.link.buffer[1023], 0xA5);
        MecNextBlock(s.link);
        MecEndStream(s.link);
        EXPECT_EQ(s.driver.written,
                  (std::vector<uint8_t>{'M', 'R', 0x00, 0x04, 0x00, 0x00, 'N', 'X'}));
    }
    {
        // One byte more than a block is out of protocol.
        ScriptLink s;
        s.driver.rx.assign(1026, 0x00);
        EXPECT_THROW(MecReadBlock(s.link, "block"), JigProtocolError);
    }
    {
        // A bulk write block: ready byte, 512 bytes in one write, status byte.
        ScriptLink s;
        MecStartBulkWrite(s.link);
        std::vector<uint8_t> data(512, 0x3C);
        // The ready byte has come after 'M' 'W'; the status comes after the block.
        s.driver.Queue({'r'});
        s.driver.answers = {{0x00}};
        EXPECT_EQ(MecWriteBlock(s.link, data.data(), "block"), 0x00);
        ASSERT_EQ(s.driver.written.size(), 2u + 512u);
        EXPECT_EQ(s.driver.written[0], 'M');
        EXPECT_EQ(s.driver.written[1], 'W');
        EXPECT_EQ(s.driver.written.back(), 0x3C);
    }
}

}  // namespace
}  // namespace zjig::test
