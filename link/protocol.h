// The JIG wire protocol: the host's command frames, byte for byte.
//
// Frames are raw bytes built apart from the link's transfer buffer and
// written in one call; answers are read into the start of that buffer.
// Waits block on the driver and end with JigNoAnswer at the time limit.
#pragma once

#include <cstdint>
#include <string>

#include "link/jig_link.h"

namespace zjig {

// The named frames ("Test-Logic-Reset" is TestLogicReset).
enum class Frame {
    RESET_ALTERA,
    WR_ALTERA_REG,
    RD_ALTERA_REG,
    OneByteSend,
    TwoBytesSend,
    ByteSendNoReadByte,
    TwoBytesSendNoReadByte,
    SPI_OFF,
    SPI_ON,
    TestLogicReset,
};
// The frame's name as the JIG's command list writes it.
const char* FrameName(Frame frame);

// Sends a named frame; the answer byte (four for RD_ALTERA_REG) is left at
// the start of the buffer.
void SendJigCommand(JigLink& link, Frame frame, uint8_t a = 0, uint8_t b = 0);

// The JTAG shifts: IR_SHIFT, DR_SHIFT (8-bit value) or DR_SHIFT_32 (32-bit
// value, answer of exactly 4 bytes, least significant first, left in the
// buffer; fewer than 4 within the idle limit is JigNoAnswer).
enum class Shift { IR_SHIFT, DR_SHIFT, DR_SHIFT_32 };
void JtagShift(JigLink& link, Shift shift, uint32_t value);

}  // namespace zjig
