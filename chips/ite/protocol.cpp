#include "chips/ite/protocol.h"

#include <cstring>

#include "link/protocol.h"

namespace zjig {

std::vector<uint8_t> IteBatchFrame(uint8_t mode, const std::vector<IteRegWrite>& writes, int tail) {
    std::vector<uint8_t> f = {'T', '8', mode, 0};
    for (const auto& [reg, value] : writes) {
        f.push_back(reg);
        f.push_back(value);
    }
    if (tail >= 0) f.push_back(static_cast<uint8_t>(tail));
    f[3] = static_cast<uint8_t>(f.size());
    return f;
}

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
    return link.context.empty() ? what : what + " (" + link.context + ")";
}
}  // namespace

uint8_t IteReadBlock(JigLink& link, const std::string& what) {
    constexpr uint32_t kAnswer = kIteBlockSize + 1;
    // Bytes left over from an earlier answer would shift this block.
    if (const uint32_t stale = link.QueueLength(what))
        throw JigProtocolError(std::to_string(stale) + " unrequested bytes queued before " +
                               Where(link, what));
    SendJigCommand(link, Frame::TwoBytesSendNoReadByte, 'T', 'r');
    link.ReadBlock(kAnswer, what);
    return link.buffer[kIteBlockSize];
}

namespace {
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
