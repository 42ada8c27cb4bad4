// ITE IT8xxx on a motherboard or on the external ITE board: the pin map
// parsed from the chosen line of "MB connection ITE.txt", the pin frames that
// hand it to the JIG firmware, and "Send settings to the programmer" in the
// ITE mode and for the external ITE board.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/family.h"
#include "wiring/routing.h"

namespace zjig {

struct Program;

// The ITE contacts (each 1..32 when parsed), the flash size and the
// 192-kilobyte flag. Mirrored in place by the settings transfer; the
// external ITE board stores its own contacts here (KSI4 and KSI5 untouched).
struct ItePinMap {
    uint8_t INIT = 0, AFD = 0, SLIN = 0, STB = 0, KSI4 = 0, KSI5 = 0, BUSY = 0;
    std::array<uint8_t, 8> PD{};
    // Flash size in kilobytes: 128, or 192 when the line carries "FLASH=192".
    std::atomic<uint8_t> flashKb{128};
    // Set by "FLASH=192"; cleared at the start of every parse and when the
    // external-board settings succeed.
    std::atomic<bool> flash192{false};

    // The fifteen contacts in their stored order: INIT, AFD, SLIN, STB, KSI4,
    // KSI5, BUSY, PD0..PD7 (the order of mirroring and sending).
    std::array<uint8_t*, 15> Contacts();
};

// The program's ITE pin map.
ItePinMap& ItePins(Program& p);

// Fills the ITE pin map from a line; logs its own failure and warning lines.
// Throws MbListFormatError.
bool ParseItePins(Program& p, const std::string& line);

// The external ITE board's contacts for the straight orientation (mirrored:
// 33 - c), with its two supply contacts PW and RS.
struct ExtIteContacts {
    uint8_t init, afd, slin, stb, busy;
    std::array<uint8_t, 8> pd;
    uint8_t pw, rs;
};
inline constexpr ExtIteContacts kExtIteBoard{4,  5, 3, 6, 22, {32, 31, 30, 29, 28, 27, 26, 25},
                                             20, 11};

// One frame of the JIG firmware's setup mode: two letters and a contact.
struct PinFrame {
    uint8_t a, b, contact;
};
// Puts the JIG into its setup mode ('T' 'S' answered '*'), sends the frames
// and the end frame, stopping at the first frame not answered '+'. Logs
// "Error when entering the setup mode.\n" or "Protocol error when setting
// pins.\n" in red. Returns 0 on success, 1 setup refused, 2 frame failed.
int SendPinFrames(Program& p, const std::vector<PinFrame>& frames);

// Switches the external ITE board's supply through the JIG firmware ("ON":
// 'T' '1' then 'T' '2', "OFF": 'T' '0'); returns the JIG's answer byte.
uint8_t ExtBoardPowerIte(Program& p, const std::string& onOff);

// The ITE pin frames for the current ITE pin map: IN, DS, AS, WR, K4, K5, BL,
// d0..d7 (motherboard), or IN, DS, AS, WR, BL, d0..d7, PW, RS (external
// board, with its two supply contacts); the end frame QQ 0x51 is not listed.
std::vector<PinFrame> ItePinFrames(Program& p, bool externalBoard, uint8_t pw = 0, uint8_t rs = 0);

// The settings branch of the ITE motherboard mode (the link open and
// checked). Refused: the reason logged in red.
SettingsResult SendIteSettingsFor(Program& p);
// After the settings' end mark: the lines that say so, the settings sent.
void IteSettingsSent(Program& p);
// The external ITE board, once the probe found it (mirrored: its contacts
// seen from the JIG are 33 - c): stores its contacts in the pin map, sends
// the pin frames and switches the board's supply off; true when the firmware
// answered '&'.
bool SendIteExternalBoardSettings(Program& p, bool mirrored);

}  // namespace zjig
