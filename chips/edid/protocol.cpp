#include "chips/edid/protocol.h"

#include <algorithm>
#include <string>

#include "link/protocol.h"

namespace zjig {

void EdidRequestRead(JigLink& link) {
    SendJigCommand(link, Frame::TwoBytesSendNoReadByte, 'E', 'r');
}

uint32_t EdidCollectReadAnswer(JigLink& link, EdidReadAnswer& answer) {
    // Collect what is queued, chunk by chunk, never more than the answer
    // holds; a JIG that sends more has not given a valid answer.
    const std::string what = "EEPROM data after 'E' 'r'";
    answer.fill(0xFF);
    uint32_t collected = 0;
    while (collected < answer.size()) {
        link.context =
            std::to_string(collected) + " of " + std::to_string(answer.size()) + " bytes received";
        const uint32_t queued = link.WaitQueue(1, what);
        const uint32_t take = std::min<uint32_t>(queued, answer.size() - collected);
        uint32_t got = 0;
        const FtStatus st = link.driver->Read(link.handle, answer.data() + collected, take, got);
        link.lastRead = got;
        if (st != FtStatus::Ok || got == 0)
            throw JigNoAnswer(what + " (" + link.context + ")", true, collected, answer.size());
        collected += got;
    }
    link.context.clear();
    // Whatever is still queued behind the 258 bytes makes the answer too long.
    const uint32_t surplus = link.QueueLength(what);
    if (surplus > 0) link.driver->Purge(link.handle, kPurgeRx);
    return surplus;
}

bool EdidReadStatusOk(const EdidReadAnswer& answer) {
    return answer[kEdidSize] == 'O' && answer[kEdidSize + 1] == 'K';
}

void EdidStartWrite(JigLink& link) { SendJigCommand(link, Frame::TwoBytesSend, 'E', 'w'); }

bool EdidWriteImage(JigLink& link, const uint8_t* image) {
    std::copy(image, image + kEdidSize, link.buffer.data());
    link.WriteBuffer(kEdidSize);
    link.ReadExactly(2, "status of the EEPROM write");
    return link.buffer[0] == 'O' && link.buffer[1] == 'K';
}

}  // namespace zjig
