/*
 * Keeps the ITE pin map in the Program's owned state and fills it either from a board line
 * (ParseItePins) or from the external board's contacts (SendIteExternalBoardSettings).
 * ItePinFrames turns the map into three-byte frames and SendPinFrames sends them inside the JIG's
 * setup mode, so the map must be filled before the frames are built. ExtBoardPowerIte switches the
 * external board's supply.
 */
#include "chips/ite/pins.h"

#include <chrono>

#include "app/log.h"
#include "app/program.h"
#include "chips/ite/protocol.h"
#include "wiring/pin_map.h"

namespace zjig {

namespace {
const Program::StateKey kItePinsKey{"ITE pin map"};
}  // namespace

// The 15 contact fields in a fixed order: INIT, AFD, SLIN, STB, KSI4, KSI5, BUSY, then PD0 to PD7.
std::array<uint8_t*, 15> ItePinMap::Contacts() {
    return {&INIT,  &AFD,   &SLIN,  &STB,   &KSI4,  &KSI5,  &BUSY, &PD[0],
            &PD[1], &PD[2], &PD[3], &PD[4], &PD[5], &PD[6], &PD[7]};
}

ItePinMap& ItePins(Program& p) { return OwnedState<ItePinMap>(p, kItePinsKey); }

// All 15 keys must read nonzero. The first zero logs its key and returns false, leaving the fields
// before it already set. flashKb is reset to 128 only after every key parses. "FLASH=192" anywhere
// in the line sets flash192, which makes Identify keep the size rather than derive it from the
// chip ID.
bool ParseItePins(Program& p, const std::string& line) {
    auto& pins = ItePins(p);
    pins.flash192 = false;
    struct Field {
        const char* key;
        uint8_t* value;
    };
    const Field fields[] = {{"PD0=", &pins.PD[0]}, {"PD1=", &pins.PD[1]}, {"PD2=", &pins.PD[2]},
                            {"PD3=", &pins.PD[3]}, {"PD4=", &pins.PD[4]}, {"PD5=", &pins.PD[5]},
                            {"PD6=", &pins.PD[6]}, {"PD7=", &pins.PD[7]}, {"BUSY=", &pins.BUSY},
                            {"STB=", &pins.STB},   {"AFD=", &pins.AFD},   {"INIT=", &pins.INIT},
                            {"SLIN=", &pins.SLIN}, {"KSI4=", &pins.KSI4}, {"KSI5=", &pins.KSI5}};
    for (const auto& f : fields) {
        const uint8_t v = ReadPinValue(line, f.key);
        if (v == 0) {
            AppendLog(p, "Information about the contact number is not found or false! ",
                      colors::Red);
            AppendLog(p, std::string(f.key) + "\n", colors::Black);
            return false;
        }
        *f.value = v;
    }
    pins.flashKb = 128;
    if (line.find("FLASH=192") != std::string::npos) {
        pins.flashKb = 192;
        AppendLog(
            p, "Warning! Selected FLASH ITE size " + std::to_string(pins.flashKb.load()) + "KB\n",
            colors::Red);
        pins.flash192 = true;
    }
    return true;
}

// Returns 0 on success, 1 when command 5 is not answered '*', and 2 when any frame fails. The
// 'Q','Q',0x51 frame always follows the pin frames.
int SendPinFrames(Program& p, const std::vector<PinFrame>& frames) {
    if (TCommand(p.link, 5) != '*') {
        AppendLog(p, "Error when entering the setup mode.\n", colors::Red);
        return 1;
    }
    auto failed = [&] {
        AppendLog(p, "Protocol error when setting pins.\n", colors::Red);
        return 2;
    };
    for (const auto& f : frames)
        if (!SendFrame3(p.link, f.a, f.b, f.contact)) return failed();
    if (!SendFrame3(p.link, 'Q', 'Q', 0x51)) return failed();
    return 0;
}

// "OFF" returns the answer to '0'. Any other text sends '1', then '2', with 100 ms after each, and
// returns the answer to '2'.
uint8_t ExtBoardPowerIte(Program& p, const std::string& onOff) {
    JigLink& link = p.link;
    const auto supplyStepPause = [&p] { p.driver.Pause(std::chrono::milliseconds(100)); };
    if (onOff == "OFF") return TCommand(link, 6, '0');
    TCommand(link, 6, '1');
    supplyStepPause();
    const uint8_t answer = TCommand(link, 6, '2');
    supplyStepPause();
    return answer;
}

// Both layouts give 15 frames. A mainboard has 4+K4+K5+BUSY+8 data frames. The external board
// drops K4 and K5 and adds PW and RS.
std::vector<PinFrame> ItePinFrames(Program& p, bool externalBoard, uint8_t pw, uint8_t rs) {
    const auto& pins = ItePins(p);
    std::vector<PinFrame> frames = {
        {'I', 'N', pins.INIT}, {'D', 'S', pins.AFD}, {'A', 'S', pins.SLIN}, {'W', 'R', pins.STB}};
    if (!externalBoard) {
        frames.push_back({'K', '4', pins.KSI4});
        frames.push_back({'K', '5', pins.KSI5});
    }
    frames.push_back({'B', 'L', pins.BUSY});
    for (int i = 0; i < 8; ++i)
        frames.push_back({'d', static_cast<uint8_t>('0' + i), pins.PD[static_cast<size_t>(i)]});
    if (externalBoard) {
        frames.push_back({'P', 'W', pw});
        frames.push_back({'R', 'S', rs});
    }
    return frames;
}

// Mirroring maps contact c to 33−c, so 5 becomes 28. KSI4 and KSI5 stay untouched, since the
// external frames omit them. Success also needs the supply-off answer '&'.
bool SendIteExternalBoardSettings(Program& p, bool mirrored) {
    auto at = [&](uint8_t c) { return mirrored ? static_cast<uint8_t>(33 - c) : c; };
    auto& pins = ItePins(p);
    const ExtIteContacts& c = kExtIteBoard;
    pins.INIT = at(c.init);
    pins.AFD = at(c.afd);
    pins.SLIN = at(c.slin);
    pins.STB = at(c.stb);
    pins.BUSY = at(c.busy);
    for (size_t i = 0; i < 8; ++i) pins.PD[i] = at(c.pd[i]);
    if (SendPinFrames(p, ItePinFrames(p, true, at(c.pw), at(c.rs))) != 0) return false;
    return ExtBoardPowerIte(p, "OFF") == '&';
}

}  // namespace zjig
