/*
 * Wraps each 'N' command of the JIG's SPI flash firmware in one call: the frame goes out through
 * SendJigCommand and, where the JIG answers, a fixed count of bytes is awaited into the start of
 * the link's buffer and the meaningful byte is returned. A read runs 'N' 'r', block reads with 'r'
 * between them, then '-' and the status read. A write runs 'N' 'w', then the ready byte and a
 * block for each step with 'w' between them, then 0x07. Every call shares the one buffer, so a
 * result must be taken before the next call.
 */
#include "chips/nuvoton_spi/protocol.h"

#include <cstring>

#include "link/protocol.h"

namespace zjig {

std::array<uint8_t, 4> NpceReadId(JigLink& link) {
    SendJigCommand(link, Frame::TwoBytesSendNoReadByte, 'N', 'Z');
    // The four bytes are copied out of the buffer here, because the next read or block write
    // reuses it.
    link.ReadExactly(4, "ID bytes");
    return {link.buffer[0], link.buffer[1], link.buffer[2], link.buffer[3]};
}

bool NpceIdMatches(const std::array<uint8_t, 4>& id) {
    return id[0] == 0xEF && id[1] == 0x40 && id[2] == 0x12;
}

void NpceStartReadStream(JigLink& link) {
    SendJigCommand(link, Frame::TwoBytesSendNoReadByte, 'N', 'r');
}

void NpceRequestNextBlock(JigLink& link) { SendJigCommand(link, Frame::ByteSendNoReadByte, 'r'); }

void NpceReadBlock(JigLink& link, const std::string& what) {
    link.ReadBlock(kNpceReadBlockSize, what);
}

void NpceEndReadStream(JigLink& link) { SendJigCommand(link, Frame::ByteSendNoReadByte, '-'); }

uint8_t NpceReadStatus(JigLink& link) {
    link.ReadExactly(2, "status bytes after '-'");
    // Both bytes are awaited so the second does not stay queued ahead of the next answer; only the
    // first carries the status.
    return link.buffer[0];
}

uint8_t NpceErase(JigLink& link) {
    SendJigCommand(link, Frame::TwoBytesSendNoReadByte, 'N', 'e');
    // The limit is loaded from the shared limits at each call, so a change made while another job
    // runs takes effect on the next erase.
    link.ReadExactly(2, "answer to the erase 'N' 'e'", link.limits->longOperationMs.load());
    return link.buffer[0];
}

uint8_t NpceBlankCheck(JigLink& link) {
    SendJigCommand(link, Frame::TwoBytesSendNoReadByte, 'N', 'x');
    link.ReadExactly(2, "answer to the blank check 'N' 'x'", link.limits->longOperationMs.load());
    return link.buffer[0];
}

void NpceStartWriteStream(JigLink& link) {
    SendJigCommand(link, Frame::TwoBytesSendNoReadByte, 'N', 'w');
}

void NpceRequestNextWrite(JigLink& link) { SendJigCommand(link, Frame::ByteSendNoReadByte, 'w'); }

uint8_t NpceWaitReady(JigLink& link) { return link.ReadAck("ready byte '*'"); }

uint8_t NpceWriteBlock(JigLink& link, const uint8_t* data) {
    // WriteBuffer sends from the buffer's start, so the block is staged there; this overwrites
    // whatever a read left in it.
    std::memcpy(link.buffer.data(), data, kNpceWriteBlockSize);
    link.WriteBuffer(kNpceWriteBlockSize);
    return link.ReadAck("answer to a 256-byte block");
}

void NpceEndWriteData(JigLink& link) { SendJigCommand(link, Frame::OneByteSend, kNpceEndOfData); }

}  // namespace zjig
