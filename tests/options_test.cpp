// The window program's command line and the options both programs share, as
// the parser takes them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "cli/command.h"
#include "launch/options.h"

namespace zjig {
namespace {

// Each case parses into fresh ProgramOptions and fresh out/err strings, so nothing one case leaves
// behind can satisfy or break the next.
TEST(WindowOptions, StatusAndTexts) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::optional<int> status;  // nullopt: the window program goes on
        std::string outHas, errHas;
    } cases[] = {
        {"none", {}, std::nullopt, "", ""},
        {"simulated", {"--simulate", "--sim-timing=instant"}, std::nullopt, "", ""},
        {"help", {"--help"}, 0, "Usage: zoltrav-jig [--simulate | --port PATH]", ""},
        {"short help", {"-h"}, 0, "--sim-bench NAME", ""},
        {"version", {"--version"}, 0, "zoltrav-jig " + BuildProgramVersion() + "\n", ""},
        {"unknown option", {"--frobnicate"}, 2, "", "zoltrav-jig: unknown option '--frobnicate'"},
        {"stray argument", {"--simulate", "edid"}, 2, "", "unknown option 'edid'"},
        {"missing value", {"--port"}, 2, "", "zoltrav-jig: --port needs a value\n"},
        {"empty value", {"--port="}, 2, "", "--port needs a non-empty value"},
        {"exclusive", {"--simulate", "--port", "/dev/ttyUSB0"}, 2, "", "exclude each other"},
        {"bench without simulate", {"--sim-bench", "nothing"}, 2, "", "needs --simulate"},
    };
    for (const auto& c : cases) {
        ProgramOptions options;
        std::string out, err;
        // ParseWindowOptions returns an exit status only when the program must stop: 0 after help
        // or version, 2 after a usage error. It writes what it prints into out and err instead of
        // the real streams.
        EXPECT_EQ(ParseWindowOptions(c.args, options, out, err), c.status) << c.name;
        // An empty outHas means nothing may be printed, not that any output is accepted; the same
        // holds for errHas and err below.
        if (c.outHas.empty())
            EXPECT_EQ(out, "") << c.name;
        else
            EXPECT_NE(out.find(c.outHas), std::string::npos) << c.name << ": " << out;
        // Only the usage-error cases carry an errHas, so a case that expects a stop with 0 must
        // leave err completely empty.
        if (c.errHas.empty()) {
            EXPECT_EQ(err, "") << c.name;
        } else {
            EXPECT_NE(err.find(c.errHas), std::string::npos) << c.name << ": " << err;
            // A usage error shows the usage after its message.
            EXPECT_NE(err.find("Usage: zoltrav-jig"), std::string::npos) << c.name;
        }
    }
}

// The version --version prints is the one of the window caption.
TEST(WindowOptions, VersionIsTheCaptionsVersion) {
    ProgramOptions options;
    std::string out, err;
    ASSERT_EQ(ParseWindowOptions({"--version"}, options, out, err), 0);
    // out holds "zoltrav-jig V\n". The substring starts after the first space, and its length
    // drops the space's prefix and the trailing newline. For "zoltrav-jig abc\n": size 16, space
    // at 11, start 12, length 16-11-2 = 3, giving "abc".
    const std::string version = out.substr(out.find(' ') + 1, out.size() - out.find(' ') - 2);
    // The spaces on both sides of the version keep a version that is only a prefix of the
    // caption's from matching.
    EXPECT_NE(MainCaption(BuildProgramVersion()).find(" ver. " + version + " "), std::string::npos)
        << out;
}

// TakeProgramOptions removes the options both programs share from args in place and leaves the
// rest for the caller.
TEST(SharedOptions, TheLastValueOfARepeatedOptionWins) {
    // The bench is given twice, once with a separate value and once in the "=" form. Both
    // occurrences and the separate value "nothing" must leave args, while "--board" is not a
    // shared option and stays.
    std::vector<std::string> args = {
        "--simulate", "--sim-bench", "nothing", "edid", "--sim-bench=external-ite",
        "check",      "--board",     "X"};
    ProgramOptions options;
    std::string error;
    ASSERT_TRUE(TakeProgramOptions(args, options, error)) << error;
    EXPECT_EQ(options.simulatedBench, "external-ite");
    // Everything else stays, in its order.
    EXPECT_EQ(args, (std::vector<std::string>{"edid", "check", "--board", "X"}));
}

// ParseCommand accepts options before, between and after the positional words.
TEST(CommandOptions, ParsedValues) {
    cli::Command c;
    std::string error;
    // "ene" is taken as the mode, "read" as the action and "out.bin" as the file. "--board"
    // appears twice, and the later "LB" wins over "LA".
    ASSERT_TRUE(cli::ParseCommand({"--simulate", "ene", "--board=LA", "read", "--cable", "30",
                                   "out.bin", "--mirrored", "--board", "LB"},
                                  c, error))
        << error;
    ASSERT_TRUE(c.mode.has_value());
    EXPECT_EQ(c.mode->name, "ene");
    EXPECT_EQ(c.action, cli::Action::Read);
    EXPECT_EQ(c.file, "out.bin");
    EXPECT_EQ(c.board, "LB");
    EXPECT_EQ(c.cable, "30");
    EXPECT_TRUE(c.mirrored);
    // --simulate lands in the shared part of the command, c.program, which is where both programs
    // keep their common options.
    EXPECT_TRUE(c.program.simulate);

    // --version alone parses without any mode or action. Its text names the terminal program, not
    // the window one.
    cli::Command version;
    ASSERT_TRUE(cli::ParseCommand({"--version"}, version, error)) << error;
    EXPECT_EQ(version.version, "zoltrav-jig-cli " + BuildProgramVersion());
}

}  // namespace
}  // namespace zjig
