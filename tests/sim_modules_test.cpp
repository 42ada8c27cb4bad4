// The simulated JIG's module table: the reach registry the chip models ask,
// the demonstration bench each family contributes to, and the one list of
// named benches the terminal front end offers.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "launch/options.h"
#include "sim/bench.h"
#include "sim/ene/sim_ene.h"
#include "sim/reach.h"
#include "sim/sim_jig.h"

namespace zjig::sim {
namespace {

// Sends 'K' 'V' to a powered JIG and returns its one-byte answer.
std::optional<uint8_t> EneVersionAnswer(SimJig& jig) {
    const uint8_t frame[] = {'K', 'V'};
    if (!jig.Serial()->HostWrite(frame, 2)) return std::nullopt;
    uint8_t b = 0;
    auto got = jig.Serial()->HostRead(&b, 1, 2000);
    if (!got || *got != 1) return std::nullopt;
    return b;
}

TEST(SimReach, ARegisteredTestDecidesOtherwiseTheChipIsReachable) {
    SimJig jig;
    EXPECT_TRUE(Reachable(jig, "ene"));
    RegisterReach(jig, "ene", [](const SimJig&) { return false; });
    EXPECT_FALSE(Reachable(jig, "ene"));
    EXPECT_TRUE(Reachable(jig, "nuvoton-jtag"));  // only the family registered
    RegisterReach(jig, "ene", [](const SimJig&) { return true; });
    EXPECT_TRUE(Reachable(jig, "ene"));  // the later test replaces the earlier
}

TEST(SimReach, ChipModelAsksTheRegistry) {
    // The ENE chip alone, without the board model: it answers.
    SimJig alone;
    InstallEneSim(alone);
    alone.PowerOn();
    EXPECT_EQ(EneVersionAnswer(alone), std::optional<uint8_t>(11));

    // Every module, nothing attached: the registered reach test cuts it off.
    SimJig jig;
    InstallSimModules(jig);
    ASSERT_TRUE(AttachSimBench(jig, "nothing"));
    jig.PowerOn();
    EXPECT_EQ(EneVersionAnswer(jig), std::optional<uint8_t>(0xFF));
}

TEST(SimModules, EveryFamilyRegistersItsReachTest) {
    SimJig jig;
    InstallSimModules(jig);
    // Default bench, CPLD in its reset state: only the SPI flash and the MEC
    // on the soldering cable answer.
    // The EDID panel sits on its own connector.
    const std::map<std::string, bool> expected = {{"ene", false}, {"nuvoton-jtag", false},
                                                  {"ite", false}, {"nuvoton-spi", true},
                                                  {"mec", true},  {"edid", true}};
    std::set<std::string> families;
    for (const SimModule& m : SimModules())
        if (m.reachable) families.insert(m.id);
    EXPECT_EQ(families,
              (std::set<std::string>{"ene", "nuvoton-jtag", "ite", "nuvoton-spi", "mec", "edid"}));
    for (const auto& [family, reachable] : expected)
        EXPECT_EQ(Reachable(jig, family), reachable) << family;
    ASSERT_TRUE(AttachSimBench(jig, "nothing"));
    EXPECT_FALSE(AttachSimBench(jig, "garage"));
    for (const auto& [family, reachable] : expected) EXPECT_FALSE(Reachable(jig, family)) << family;
}

// The signals of the first line of an example list ("KSO3=18" ...), without
// the keys that are no contacts.
SimSignalWiring FirstLineSignals(const std::string& listName) {
    std::ifstream f(std::string(ZJIG_SOURCE_DIR) + "/data/" + listName);
    std::string line;
    std::getline(f, line);
    std::istringstream words(line);
    SimSignalWiring out;
    for (std::string w; words >> w;) {
        const auto eq = w.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = w.substr(0, eq);
        if (key == "FFC_PINS" || key == "FLASH") continue;
        out[key] = static_cast<uint8_t>(std::stoi(w.substr(eq + 1)));
    }
    return out;
}

TEST(SimBenches, DemonstrationBoardMatchesTheExampleLists) {
    const SimBench b = DefaultBench();
    EXPECT_EQ(b.attached, SimBench::Attached::Motherboard);
    EXPECT_EQ(b.board.name, "LA-8681P (JKB1)");
    EXPECT_EQ(b.cableContacts, 30);
    EXPECT_FALSE(b.cableMirrored);
    const std::map<std::string, std::string> lists = {{"ene", "MB connection ENE.txt"},
                                                      {"nuvoton-jtag", "MB connection NUVOTON.txt"},
                                                      {"ite", "MB connection ITE.txt"}};
    for (const auto& [family, list] : lists) {
        ASSERT_NE(b.board.Wiring(family), nullptr) << family;
        EXPECT_EQ(*b.board.Wiring(family), FirstLineSignals(list)) << family;
    }
    ASSERT_NE(b.board.Wiring("nuvoton-spi"), nullptr);
    EXPECT_TRUE(b.board.Wiring("nuvoton-spi")->empty());
    ASSERT_NE(b.board.Wiring("mec"), nullptr);
    EXPECT_TRUE(b.board.Wiring("mec")->empty());
}

TEST(SimBenches, EveryNameBuildsItsBenchAndTheOptionsOfferIt) {
    struct Case {
        const char* name;
        SimBench::Attached attached;
        const char* family;  // whose external board it is
        bool mirrored;       // the cable's (motherboard) or the board's (external)
        SimJoin join;
    };
    using A = SimBench::Attached;
    const Case cases[] = {
        {"motherboard", A::Motherboard, "", false, SimJoin::KeyboardCable},
        {"motherboard-mirrored-cable", A::Motherboard, "", true, SimJoin::KeyboardCable},
        {"motherboard-soldered", A::Motherboard, "", false, SimJoin::SolderedWires},
        {"external-ene", A::ExternalBoard, "ene", false, SimJoin::KeyboardCable},
        {"external-ene-mirrored", A::ExternalBoard, "ene", true, SimJoin::KeyboardCable},
        {"motherboard-loose-contact", A::Motherboard, "", false, SimJoin::KeyboardCable},
        {"motherboard-ite-8386", A::Motherboard, "", false, SimJoin::KeyboardCable},
        {"motherboard-ite-8580", A::Motherboard, "", false, SimJoin::KeyboardCable},
        {"external-ite", A::ExternalBoard, "ite", false, SimJoin::KeyboardCable},
        {"external-nuvoton", A::ExternalBoard, "nuvoton-spi", false, SimJoin::KeyboardCable},
        {"nothing", A::Nothing, "", false, SimJoin::KeyboardCable},
    };
    ASSERT_EQ(SimBenches().size(), std::size(cases));
    const std::string help = ProgramOptionsHelp();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_STREQ(SimBenches()[i].name, c.name);  // the order the usage shows
        const SimNamedBench* named = FindSimBench(c.name);
        ASSERT_NE(named, nullptr) << c.name;
        const SimBench b = named->build();
        EXPECT_EQ(b.attached, c.attached) << c.name;
        EXPECT_EQ(b.join, c.join) << c.name;
        if (c.attached == A::ExternalBoard) {
            EXPECT_EQ(b.external.family, c.family) << c.name;
            EXPECT_EQ(b.external.mirrored, c.mirrored) << c.name;
        } else {
            EXPECT_EQ(b.cableMirrored, c.mirrored) << c.name;
        }

        std::vector<std::string> args = {"--simulate", "--sim-bench", c.name, "edid", "check"};
        ProgramOptions options;
        std::string error;
        EXPECT_TRUE(TakeProgramOptions(args, options, error)) << c.name << ": " << error;
        EXPECT_NE(help.find(c.name), std::string::npos) << c.name;
    }
    EXPECT_EQ(FindSimBench("garage"), nullptr);
}

}  // namespace
}  // namespace zjig::sim
