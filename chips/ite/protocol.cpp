/*
 * Builds the ITE frames for the JIG link, sends each in one write and returns the one-byte answer
 * it waits for. Short frames go out from a local array; register batches and the address-zero
 * frame are built as vectors and copied into the link's buffer; data frames are put together
 * directly in that buffer behind 'T' and a second letter. A register write takes two 'T' frames in
 * order, the register and then the value. IteReadBlock refuses to start while bytes are queued, so
 * each block lands at the buffer's start.
 */
#include "chips/ite/protocol.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "link/protocol.h"

namespace zjig {

namespace {

// A printable ASCII byte shows as a quoted character, anything else as hex, e.g. 'w' or 0x7F;
// these texts label the answer being read.
std::string ByteText(uint8_t b) {
    char buf[16];
    if (b >= 0x20 && b < 0x7F)
        std::snprintf(buf, sizeof buf, "'%c'", b);
    else
        std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}

}  // namespace

uint8_t TCommand(JigLink& link, int type, uint8_t value) {
    std::array<uint8_t, 3> buf{};
    buf[0] = 'T';
    // Two bytes unless the type carries a value: types 2 and 3 send three.
    uint32_t n = 2;
    switch (type) {
        case 1: buf[1] = 'T'; break;
        case 2: buf[1] = 'A', buf[2] = value, n = 3; break;
        case 3: buf[1] = 'D', buf[2] = value, n = 3; break;
        case 4: buf[1] = 'R'; break;
        case 5: buf[1] = 'S'; break;
        // The value becomes the second byte itself, with no third byte.
        case 6: buf[1] = value; break;
        case 7: buf[1] = '9'; break;
        default: throw std::invalid_argument("unknown T command type " + std::to_string(type));
    }
    // Built before the write so the label names the frame's second byte.
    const std::string what = "answer to 'T' " + ByteText(buf[1]);
    link.WriteBytes(buf.data(), n);
    return link.ReadAck(what);
}

bool TWriteReg(JigLink& link, uint8_t reg, uint8_t value) {
    // The value frame is sent only after the register frame was answered 'o'.
    if (TCommand(link, 2, reg) != 'o') return false;
    return TCommand(link, 3, value) == 'o';
}

bool SendFrame3(JigLink& link, uint8_t a, uint8_t b, uint8_t c) {
    const std::array<uint8_t, 3> buf = {a, b, c};
    link.WriteBytes(buf.data(), 3);
    return link.ReadAck("answer to " + ByteText(a) + " " + ByteText(b) + " " + ByteText(c)) == '+';
}

// The header is 'T' '8' mode and a length placeholder at index 3.
std::vector<uint8_t> IteBatchFrame(uint8_t mode, const std::vector<IteRegWrite>& writes, int tail) {
    std::vector<uint8_t> f = {'T', '8', mode, 0};
    for (const auto& [reg, value] : writes) {
        f.push_back(reg);
        f.push_back(value);
    }
    if (tail >= 0) f.push_back(static_cast<uint8_t>(tail));
    // The length counts every byte: a read-address batch is 4 + 4 pairs * 2 + tail = 13, the write
    // setup 4 + 8 = 12, the write address 4 + 14 + 1 = 19.
    f[3] = static_cast<uint8_t>(f.size());
    return f;
}

// Block 0x123 gives 0x06 = 0x01 and 0x05 = 0x23; bits above 16 are dropped by the casts.
std::vector<uint8_t> IteReadAddressBatch(uint32_t block, uint8_t reg7) {
    return IteBatchFrame(kIteBatchReadSetup,
                         {{0x07, reg7},
                          {0x06, static_cast<uint8_t>(block >> 8)},
                          {0x05, static_cast<uint8_t>(block)},
                          {0x04, 0x00}},
                         0x09);
}

std::vector<uint8_t> IteWriteSetupBatch() {
    return IteBatchFrame(kIteBatchWriteSetup,
                         {{0x07, 0x3F}, {0x06, 0xFF}, {0x04, 0xFF}, {0x3D, 0x01}}, -1);
}

// Address 0x012345 gives 0x06 = 0x01, 0x05 = 0x23, 0x04 = 0x45 in the last three writes; bits
// above 23 are dropped.
std::vector<uint8_t> IteWriteAddressBatch(uint32_t address) {
    return IteBatchFrame(kIteBatchWriteAddress,
                         {{0x06, 0x01},
                          {0x05, 0x05},
                          {0x04, 0xAA},
                          {0xB0, 0xFF},
                          {0x06, static_cast<uint8_t>(address >> 16)},
                          {0x05, static_cast<uint8_t>(address >> 8)},
                          {0x04, static_cast<uint8_t>(address)}},
                         0x0A);
}

uint8_t SendIteFrame(JigLink& link, const std::vector<uint8_t>& frame, const std::string& what,
                     uint32_t limitMs) {
    std::memcpy(link.buffer.data(), frame.data(), frame.size());
    link.WriteBuffer(static_cast<uint32_t>(frame.size()));
    return link.ReadAck(what, limitMs);
}

namespace {
std::string Where(const JigLink& link, const std::string& what) {
    // Appends the link's context in parentheses only when one is set.
    return link.context.empty() ? what : what + " (" + link.context + ")";
}
}  // namespace

uint8_t IteReadBlock(JigLink& link, const std::string& what) {
    // 256 flash bytes followed by one status byte.
    constexpr uint32_t kAnswer = kIteBlockSize + 1;
    // Bytes left over from an earlier answer would shift this block.
    if (const uint32_t stale = link.QueueLength(what))
        throw JigProtocolError(std::to_string(stale) + " unrequested bytes queued before " +
                               Where(link, what));
    // No answer byte is read here; ReadBlock takes the whole 257-byte answer.
    SendJigCommand(link, Frame::TwoBytesSendNoReadByte, 'T', 'r');
    link.ReadBlock(kAnswer, what);
    return link.buffer[kIteBlockSize];
}

namespace {
// 'T', the second letter and n data bytes go out as one write of n + 2 bytes.
uint8_t SendData(JigLink& link, uint8_t second, const uint8_t* data, uint32_t n,
                 const std::string& what) {
    link.buffer[0] = 'T';
    link.buffer[1] = second;
    std::memcpy(link.buffer.data() + 2, data, n);
    link.WriteBuffer(n + 2);
    return link.ReadAck(what);
}
}  // namespace

uint8_t IteWriteChunk(JigLink& link, const uint8_t* data, const std::string& what) {
    return SendData(link, 'w', data, kIteChunkSize, what);
}

uint8_t IteWriteBlock8580(JigLink& link, const uint8_t* data, const std::string& what) {
    return SendData(link, '9', data, kIteBlockSize, what);
}

uint8_t IteAddressZero(JigLink& link, uint32_t limitMs) {
    return SendIteFrame(link, {'T', 'Y', 0x00, 0x00, 0x00}, "answer to 'T' 'Y' (ITE address zero)",
                        limitMs);
}

}  // namespace zjig
