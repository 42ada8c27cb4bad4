// The operations each JIG-answer target runs, as command lines of the
// terminal front end on the example lists (data/) and the harness's MEC chip.
#include "tests/fuzz/support/jig_harness.h"

namespace zjig::fuzz {

namespace {

using Args = std::vector<std::string>;

// Fields not set here keep their defaults: the motherboard bench, no simArgs, the whole image and
// the 131072-byte firmware.
Scenario Make(std::string name, JigFamily f, Op op, Args args) {
    Scenario s;
    s.name = std::move(name);
    s.family = f;
    s.op = op;
    s.args = std::move(args);
    return s;
}

// check, read and write of a mode, with the same choices.
void ThreeOps(std::vector<Scenario>& out, const std::string& name, JigFamily f, const Args& mode,
              const Args& choices, bool external = false) {
    // The order check, read, write sets the scenarios' indices. Only read and write take FILE,
    // placed right after the action and before the choices, as in: ene read FILE --board LA-8681P
    // --cable 30.
    const std::pair<const char*, Op> ops[] = {
        {"check", Op::Check}, {"read", Op::Read}, {"write", Op::Write}};
    for (const auto& [action, op] : ops) {
        Args args = mode;
        args.push_back(action);
        if (op != Op::Check) args.push_back("FILE");
        args.insert(args.end(), choices.begin(), choices.end());
        Scenario s = Make(name + " " + action, f, op, args);
        s.external = external;
        // An external scenario is seeded on the bench named like its mode, such as external-ene,
        // so mode must not be empty.
        if (external) s.simBench = mode[0];
        out.push_back(s);
    }
}

}  // namespace

// The order of the push_back calls gives each scenario's index, which make_seeds writes as a
// seed's first byte; reordering or inserting scenarios shifts the indices that existing seeds
// carry.
std::vector<Scenario> ScenariosOf(JigFamily family) {
    std::vector<Scenario> out;
    switch (family) {
        case JigFamily::Ene: {
            const Args board = {"--board", "LA-8681P", "--cable", "30"};
            ThreeOps(out, "ene", family, {"ene"}, board);
            ThreeOps(out, "external-ene", family, {"external-ene"}, {}, true);
            // Both extra ENE reads run on benches that match their cable choice.
            Scenario mirrored =
                Make("ene read mirrored", family, Op::Read,
                     {"ene", "read", "FILE", "--board", "LA-8681P", "--cable", "30", "--mirrored"});
            mirrored.simBench = "motherboard-mirrored-cable";
            out.push_back(mirrored);
            Scenario soldered =
                Make("ene read soldered", family, Op::Read,
                     {"ene", "read", "FILE", "--board", "LA-8681P", "--cable", "soldering"});
            soldered.simBench = "motherboard-soldered";
            out.push_back(soldered);
            break;
        }
        case JigFamily::Ite: {
            const Args boardA = {"--board", "Example ITE board A", "--cable", "30"};
            ThreeOps(out, "ite", family, {"ite"}, boardA);
            ThreeOps(out, "external-ite", family, {"external-ite"}, {}, true);
            // The board line with "FLASH=192", mirrored; seeded by the
            // simulated 0x8386 (192 KB) on board A.
            const Args boardB = {"--board", "Example ITE board B", "--cable", "30", "--mirrored"};
            // Each is seeded by running board A's command on the 8386 bench through simArgs, while
            // the scenario itself keeps board B's line.
            for (auto [action, op] : {std::pair{"read", Op::Read}, std::pair{"write", Op::Write}}) {
                Args args = {"ite", action, "FILE"};
                args.insert(args.end(), boardB.begin(), boardB.end());
                Scenario s = Make(std::string("ite ") + action + " FLASH=192", family, op, args);
                s.flash192 = true;
                s.simBench = "motherboard-ite-8386";
                s.simArgs = {"ite", action, "FILE"};
                s.simArgs.insert(s.simArgs.end(), boardA.begin(), boardA.end());
                out.push_back(s);
            }
            break;
        }
        case JigFamily::NuvotonSpi:
            ThreeOps(out, "nuvoton-spi", family, {"nuvoton-spi"}, {});
            ThreeOps(out, "external-nuvoton", family, {"external-nuvoton"}, {}, true);
            break;
        case JigFamily::NuvotonJtag: {
            const Args board = {"--board", "Example board (JKB1)"};
            ThreeOps(out, "nuvoton-jtag", family, {"nuvoton-jtag"}, board);
            Args settings = {"nuvoton-jtag", "settings"};
            settings.insert(settings.end(), board.begin(), board.end());
            // This is the only Settings scenario, placed after the three JTAG operations.
            out.push_back(Make("nuvoton-jtag settings", family, Op::Settings, settings));
            Scenario mirrored = Make(
                "nuvoton-jtag read mirrored", family, Op::Read,
                {"nuvoton-jtag", "read", "FILE", "--board", "Example board (JKB1)", "--mirrored"});
            mirrored.simBench = "motherboard-mirrored-cable";
            out.push_back(mirrored);
            break;
        }
        case JigFamily::Mec: {
            // mec check takes neither FILE nor a region.
            out.push_back(Make("mec check", family, Op::Check, {"mec", "check"}));
            const char* regions[] = {"flash", "flash+info", "info"};
            for (int r = 0; r < 3; ++r) {
                for (auto [action, op] :
                     {std::pair{"read", Op::Read}, std::pair{"write", Op::Write}}) {
                    // r indexes regions the same way mecRegion counts them (0 flash, 1 flash+info,
                    // 2 info), so six scenarios follow the check.
                    Scenario s = Make(std::string("mec ") + action + " " + regions[r], family, op,
                                      {"mec", action, "FILE", "--mec-chip", "FUZZ-MEC",
                                       "--mec-region", regions[r]});
                    s.mecRegion = r;
                    out.push_back(s);
                }
            }
            break;
        }
        case JigFamily::Edid: {
            out.push_back(Make("edid read", family, Op::Read, {"edid", "read", "FILE"}));
            out.push_back(Make("edid write", family, Op::Write, {"edid", "write", "FILE"}));
            Scenario half = Make("edid write 128", family, Op::Write, {"edid", "write", "FILE"});
            // A 128-byte image, whereas the other write's size of 0 means the chip's whole image.
            half.imageSize = 128;
            out.push_back(half);
            break;
        }
        case JigFamily::Keyboard:
            // A single scenario; make_seeds adds --seconds 0.3 and an Exit answer to its seed.
            out.push_back(Make("keyboard", family, Op::Keyboard, {"keyboard"}));
            break;
        case JigFamily::FirmwareUpdate:
            // Any operation that opens the link checked meets the JIG's version.
            for (size_t size : {131072u, 300u, 256u, 100u}) {
                for (bool marker : {false, true}) {
                    Scenario s = Make("firmware update of " + std::to_string(size) + " bytes" +
                                          (marker ? " with UPDATE.txt" : ""),
                                      family, Op::Check, {"nuvoton-spi", "check"});
                    s.firmwareSize = size;
                    s.updateMarker = marker;
                    out.push_back(s);
                }
            }
            break;
    }
    return out;
}

}  // namespace zjig::fuzz
