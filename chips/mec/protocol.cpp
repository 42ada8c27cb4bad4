/*
 * Builds the MEC 'M' frames in the link's buffer, sends them and decodes the answers the JIG puts
 * in that same buffer, so each answer overwrites the frame that was sent. Addresses and values
 * travel most significant byte first in both directions. The bulk calls only open a stream; the
 * caller then drives it block by block.
 */
#include "chips/mec/protocol.h"

#include <cstdio>

#include "link/protocol.h"

namespace zjig {

namespace {
// For example, 00FF3904h is written as the bytes 00 FF 39 04.
void PutBigEndian(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
uint32_t GetBigEndian(const uint8_t* at) {
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}
}  // namespace

uint32_t MecReadJtagId(JigLink& link) {
    SendJigCommand(link, Frame::RESET_ALTERA);
    SendJigCommand(link, Frame::TwoBytesSend, 'J', 'X');
    SendJigCommand(link, Frame::TwoBytesSend, 'J', '1');
    SendJigCommand(link, Frame::TwoBytesSendNoReadByte, 'M', 'j');
    link.ReadExactly(4, "answer to 'M' 'j' (MEC JTAG ID)");
    return GetBigEndian(link.buffer.data());
}

void MecReleaseJtag(JigLink& link) {
    SendJigCommand(link, Frame::RESET_ALTERA);
    SendJigCommand(link, Frame::TwoBytesSend, 'J', 'S');
}

// The frame is 'M' 'r' plus four address bytes, 6 bytes in all. The 5-byte answer lands at the
// start of the buffer: bytes 0 to 3 hold the word and byte 4 the status.
MecWord MecReadWordFull(JigLink& link, uint32_t address) {
    auto& buf = link.buffer;
    buf[0] = 'M', buf[1] = 'r';
    PutBigEndian(&buf[2], address);
    link.WriteBuffer(6);
    link.ReadExactly(5, "answer to 'M' 'r' (MEC word read)");
    return MecWord{GetBigEndian(buf.data()), buf[4]};
}

// The decoded word is dropped; the text is formatted from the answer bytes still in the buffer.
std::string MecReadWord(JigLink& link, uint32_t address) {
    MecReadWordFull(link, address);
    const auto& buf = link.buffer;
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", buf[0], buf[1], buf[2], buf[3]);
    return text;
}

bool MecWriteWord(JigLink& link, uint32_t address, uint32_t value) {
    auto& buf = link.buffer;
    // The frame is 10 bytes: 'M' 'w', the address, then the value. The returned flag is inverted,
    // so true means failure.
    buf[0] = 'M', buf[1] = 'w';
    PutBigEndian(&buf[2], address);
    PutBigEndian(&buf[6], value);
    link.WriteBuffer(10);
    return link.ReadAck("answer to 'M' 'w' (MEC word write)") != kMecGood;
}

void MecStartBulkRead(JigLink& link, uint32_t address) {
    auto& buf = link.buffer;
    buf[0] = 'M', buf[1] = 'R';
    PutBigEndian(&buf[2], address);
    link.WriteBuffer(6);
}

uint8_t MecReadBlock(JigLink& link, const std::string& what) {
    // The status byte follows the 1024 data bytes, at index 1024.
    link.ReadBlock(kMecReadBlock + 1, what);
    return link.buffer[kMecReadBlock];
}

void MecStartBulkWrite(JigLink& link) {
    SendJigCommand(link, Frame::TwoBytesSendNoReadByte, 'M', 'W');
}

uint8_t MecWriteBlock(JigLink& link, const uint8_t* data, const std::string& what) {
    link.ReadAck("ready byte before the " + what);
    link.WriteBytes(data, kMecWriteBlock);
    return link.ReadAck("status byte after the " + what);
}

void MecNextBlock(JigLink& link) { SendJigCommand(link, Frame::ByteSendNoReadByte, 'N'); }
void MecEndStream(JigLink& link) { SendJigCommand(link, Frame::ByteSendNoReadByte, 'X'); }

}  // namespace zjig
