/*
 * Switches the external board's supply through CPLD registers 8 to 11 and ties that switching to
 * an operation's step lists. Switching on sets two supply contacts, one register write at a time,
 * with a 100 ms pause after each write. Switching off clears all four registers. The "on" variants
 * queue an off step in p.op.beforeFailureMark so that a failure cuts the supply; the check variant
 * also queues one in afterCheckMark.
 */
#include "wiring/ext_board.h"

#include <chrono>

#include "app/main_form.h"
#include "app/program.h"
#include "link/protocol.h"
#include "wiring/routing.h"

namespace zjig {

namespace {
void SupplyStepPause(Program& p) { p.driver.Pause(std::chrono::milliseconds(100)); }
}  // namespace

bool IsExternalMode(Program& p) { return ExternalBoardModeChosen(p); }

void ExtBoardPower(Program& p, const std::string& onOff) {
    JigLink& link = p.link;
    if (onOff == "OFF") {
        for (uint8_t reg = 8; reg <= 11; ++reg) SendJigCommand(link, Frame::WR_ALTERA_REG, reg, 0);
        return;
    }
    // The supply contacts: 20 then 11, or 13 then 22 on a mirrored board.
    const bool mirrored = ExtBoardOf(p).orientation.load() == kExtMirrored;
    const uint8_t first = mirrored ? 13 : 20;
    const uint8_t second = mirrored ? 22 : 11;
    // Example: contact 20 gives byte 2 and bit 0x08, so register 10 gets 0x08; contact 11 gives
    // byte 1 and bit 0x04, so register 9 gets 0x04.
    int firstByte = 0, secondByte = 0;
    uint8_t firstBit = 0, secondBit = 0;
    ContactBit(first, firstByte, firstBit);
    ContactBit(second, secondByte, secondBit);
    SendJigCommand(link, Frame::WR_ALTERA_REG, static_cast<uint8_t>(8 + firstByte), firstBit);
    SupplyStepPause(p);
    // When both contacts fall in the same register, the second write keeps the first bit set, so
    // the first contact is not switched off again.
    const uint8_t secondValue =
        secondByte == firstByte ? static_cast<uint8_t>(firstBit | secondBit) : secondBit;
    SendJigCommand(link, Frame::WR_ALTERA_REG, static_cast<uint8_t>(8 + secondByte), secondValue);
    SupplyStepPause(p);
}

void ExternalSupplyOn(Program& p) {
    p.op.beforeFailureMark.push_back([](Program& q) { ExtBoardPower(q, "OFF"); });
    p.link.context = "switching the external board's supply on";
    ExtBoardPower(p, "ON");
}

void ExternalSupplyOff(Program& p) {
    p.link.context = "switching the external board's supply off";
    ExtBoardPower(p, "OFF");
}

void ExternalSupplyOnForCheck(Program& p) {
    const size_t steps = p.op.beforeFailureMark.size();
    ExternalSupplyOn(p);
    p.op.afterCheckMark.push_back([steps](Program& q) {
        ExternalSupplyOff(q);
        // Cuts the failure list back to its length from before the supply went on, which drops the
        // off step queued there and any step added after it.
        q.op.beforeFailureMark.resize(steps);
    });
}

}  // namespace zjig
