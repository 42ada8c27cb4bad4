#include "link/protocol.h"

#include <array>
#include <cstdio>

namespace zjig {

namespace {

std::string ByteText(uint8_t b) {
    char buf[16];
    if (b >= 0x20 && b < 0x7F)
        std::snprintf(buf, sizeof buf, "'%c'", b);
    else
        std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}

// A command frame, built apart from the link's buffer: the answers of the
// thread that owns the transfer are read into that buffer, and the first frame
// of a transfer may be sent while its worker already waits there.
using CommandFrame = std::array<uint8_t, 8>;

// Sends the first n bytes of the frame, then waits for a one-byte acknowledgement.
void SendAndAck(JigLink& link, const CommandFrame& frame, uint32_t n, const std::string& name) {
    link.WriteBytes(frame.data(), n);
    link.ReadAck("answer to " + name);
}

}  // namespace

const char* FrameName(Frame frame) {
    switch (frame) {
        case Frame::RESET_ALTERA: return "RESET_ALTERA";
        case Frame::WR_ALTERA_REG: return "WR_ALTERA_REG";
        case Frame::RD_ALTERA_REG: return "RD_ALTERA_REG";
        case Frame::OneByteSend: return "OneByteSend";
        case Frame::TwoBytesSend: return "TwoBytesSend";
        case Frame::ByteSendNoReadByte: return "ByteSendNoReadByte";
        case Frame::TwoBytesSendNoReadByte: return "TwoBytesSendNoReadByte";
        case Frame::SPI_OFF: return "SPI_OFF";
        case Frame::SPI_ON: return "SPI_ON";
        case Frame::TestLogicReset: return "Test-Logic-Reset";
    }
    return "";
}

void SendJigCommand(JigLink& link, Frame frame, uint8_t a, uint8_t b) {
    CommandFrame buf{};
    switch (frame) {
        case Frame::RESET_ALTERA:
            buf[0] = 'S', buf[1] = 'R';
            SendAndAck(link, buf, 2, "'S' 'R' (CPLD reset)");
            break;
        case Frame::WR_ALTERA_REG:
            buf[0] = 'S', buf[1] = 'W', buf[2] = a, buf[3] = b;
            SendAndAck(link, buf, 4, "'S' 'W' (CPLD register " + std::to_string(a) + ")");
            break;
        case Frame::RD_ALTERA_REG:
            buf[0] = 'S', buf[1] = 'r';
            link.WriteBytes(buf.data(), 2);
            link.ReadExactly(4, "answer to 'S' 'r' (CPLD contact levels)");
            break;
        case Frame::OneByteSend:
            buf[0] = a;
            SendAndAck(link, buf, 1, ByteText(a));
            break;
        case Frame::TwoBytesSend:
            buf[0] = a, buf[1] = b;
            SendAndAck(link, buf, 2, ByteText(a) + " " + ByteText(b));
            break;
        case Frame::ByteSendNoReadByte:
            buf[0] = a;
            link.WriteBytes(buf.data(), 1);
            break;
        case Frame::TwoBytesSendNoReadByte:
            buf[0] = a, buf[1] = b;
            link.WriteBytes(buf.data(), 2);
            break;
        case Frame::SPI_OFF:
            buf[0] = 'J', buf[1] = 'X';
            SendAndAck(link, buf, 2, "'J' 'X' (SPI off)");
            break;
        case Frame::SPI_ON:
            buf[0] = 'J', buf[1] = 'S';
            SendAndAck(link, buf, 2, "'J' 'S' (SPI on)");
            break;
        case Frame::TestLogicReset:
            buf[0] = 'J', buf[1] = '1';
            SendAndAck(link, buf, 2, "'J' '1' (JTAG Test-Logic-Reset)");
            break;
    }
}

void JtagShift(JigLink& link, Shift shift, uint32_t value) {
    CommandFrame buf{};
    if (shift == Shift::IR_SHIFT || shift == Shift::DR_SHIFT) {
        const bool ir = shift == Shift::IR_SHIFT;
        buf[0] = 'J';
        buf[1] = ir ? 'i' : 'd';
        buf[2] = static_cast<uint8_t>(value);
        SendAndAck(link, buf, 3, ir ? "'J' 'i' (IR shift)" : "'J' 'd' (DR shift)");
    } else {
        buf[0] = 'J', buf[1] = 'D';
        for (int i = 0; i < 4; ++i) buf[2 + i] = static_cast<uint8_t>(value >> (8 * i));
        link.WriteBytes(buf.data(), 6);
        // Exactly four bytes: a short answer is no answer (taking it would
        // shift every later answer by the missing bytes).
        link.ReadExactly(4, "answer to 'J' 'D' (32-bit DR shift)");
    }
}

}  // namespace zjig
