/*
 * Maps each ENE step onto one JigLink frame or one buffered transfer. The one-byte answers of
 * EneReadVersion and EneAskBlock are taken from the start of the shared transfer buffer. A caller
 * must use such an answer before the next frame or block reuses that buffer.
 */
#include "chips/ene/protocol.h"

#include <cstring>

#include "link/protocol.h"

namespace zjig {

uint8_t EneReadVersion(JigLink& link) {
    SendJigCommand(link, Frame::TwoBytesSend, 'K', kEneVersion);
    return link.buffer[0];
}

void EneStartStream(JigLink& link, uint8_t command) {
    SendJigCommand(link, Frame::TwoBytesSendNoReadByte, 'K', command);
}

void EneStep(JigLink& link, uint8_t step) { SendJigCommand(link, Frame::ByteSendNoReadByte, step); }

uint8_t EneAskBlock(JigLink& link) {
    SendJigCommand(link, Frame::OneByteSend, kEneAskBlock);
    return link.buffer[0];
}

void EneReadBlock(JigLink& link, const std::string& what) { link.ReadBlock(kEneBlockSize, what); }

uint8_t EneReadyByte(JigLink& link, const std::string& what, uint32_t limitMs) {
    return link.ReadAck(what, limitMs);
}

// The block is copied into the link's buffer because WriteBuffer sends from there. The caller must
// supply kEneBlockSize bytes.
void EneWriteBlock(JigLink& link, const uint8_t* block) {
    std::memcpy(link.buffer.data(), block, kEneBlockSize);
    link.WriteBuffer(kEneBlockSize);
}

uint8_t EneBlockStatus(JigLink& link, const std::string& what) { return link.ReadAck(what); }

}  // namespace zjig
