// The terminal front end's manual page lists the modes this program's
// registry offers, in the order of its --help text: a family added or
// renamed without the manual fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"

namespace zjig::test {
namespace {

// The words of the lines that follow ".SS Modes" and begin with ".BR", in
// order: `.BR ene ", " ite ", " nuvoton\-spi ...` gives ene, ite, nuvoton-spi.
std::vector<std::string> ManPageModes(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line) && line != ".SS Modes") {}
    std::vector<std::string> modes;
    while (std::getline(in, line) && line.rfind(".BR ", 0) == 0) {
        std::istringstream words(line.substr(4));
        std::string w;
        while (words >> w) {
            if (w == "\"," || w == "\"" || w == "\".\"" || w == ".") continue;
            std::string mode;
            for (size_t i = 0; i < w.size(); ++i) {
                if (w[i] == '\\' && i + 1 < w.size() && w[i + 1] == '-') continue;
                mode += w[i];
            }
            modes.push_back(mode);
        }
    }
    return modes;
}

TEST(ManPage, ListsTheModesOfTheRegistryInTheirOrder) {
    const std::vector<std::string> listed =
        ManPageModes(std::filesystem::path(ZJIG_SOURCE_DIR) / "packaging" / "zoltrav-jig-cli.1");
    ASSERT_FALSE(listed.empty()) << "no mode list under \".SS Modes\"";
    std::vector<std::string> registered;
    for (const auto& m : cli::Modes()) registered.push_back(m.name);
    EXPECT_EQ(listed, registered);
}

}  // namespace
}  // namespace zjig::test
