// A read is done only when its file is on the disk: a saved file that cannot
// be flushed and closed, or read back for its fingerprint, fails the read in
// every family (red line with the path and the reason, no success line, the
// failure mark 'O' last, exit status 1), and so do verify and --read-twice,
// which read through the family's READ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/open_file.h"
#include "cli/runner.h"
#include "sim/ene/sim_ene.h"
#include "tests/support/terminal_rig.h"

namespace zjig::test {
namespace {

namespace fs = std::filesystem;

struct ReadCase {
    const char* name;
    std::vector<std::string> args;  // {file}: the file read into (or verified against)
    std::string successLine;        // what a good end of this read says
};

const std::vector<ReadCase> kReads = {
    {"ene",
     {"ene", "read", "{file}", "--board", "LA-8681P", "--cable", "30"},
     "Reading completed successfully.\n"},
    {"nuvoton-spi", {"nuvoton-spi", "read", "{file}"}, "Reading completed successfully.\n"},
    {"nuvoton-jtag",
     {"nuvoton-jtag", "read", "{file}", "--board", "JKB1"},
     "Reading completed successfully.\n"},
    {"ite",
     {"ite", "read", "{file}", "--board", "Example ITE board A", "--cable", "30"},
     "Reading, please wait ... complete.\n"},
    {"mec flash", {"mec", "read", "{file}", "--mec-chip", "B128"}, "Reading FLASH complete.\n"},
    {"mec flash+info",
     {"mec", "read", "{file}", "--mec-chip", "A256", "--mec-region", "flash+info"},
     "Reading INFO complete.\n"},
    {"edid", {"edid", "read", "{file}"}, "Save completed.\n"},
    {"ene verify",
     {"ene", "verify", "{file}", "--board", "LA-8681P", "--cable", "30"},
     "The chip and the file are the same.\n"},
    {"ene read twice",
     {"ene", "read", "{file}", "--read-twice", "--board", "LA-8681P", "--cable", "30"},
     "Both reads agree"},
};

struct Fault {
    const char* name;
    // The stand-in for flushing and closing the saved file.
    std::function<bool(Program&, int fd, std::string& why)> flushAndClose;
    // The log's red line and the reason after the path.
    std::string red, reason;
};

const std::vector<Fault> kFaults = {
    {"flush fails",
     [](Program&, int fd, std::string& why) {
         FlushAndClose(fd, why);
         why = std::strerror(EIO);
         return false;
     },
     "Error write file.\n",
     std::string(std::strerror(EIO)) + "; the file was not safely saved to the disk)\n"},
    {"read back fails",
     [](Program& p, int fd, std::string& why) {
         const bool ok = FlushAndClose(fd, why);
         fs::remove(p.files.ImageFileName);
         return ok;
     },
     "The saved file could not be read back.\n", std::string(std::strerror(ENOENT)) + ")\n"},
};

TEST(SavedRead, AFileNotSafelyOnTheDiskFailsTheReadInEveryFamily) {
    for (const auto& c : kReads) {
        for (const auto& fault : kFaults) {
            SCOPED_TRACE(std::string(c.name) + ", " + fault.name);
            TerminalRig r;
            const std::string file = (r.dir / "chip.bin").string();
            // verify's file: what the chip holds.
            r.dir.Write("chip.bin", sim::DefaultEneFlash());
            Program& p = *r.program;
            p.files.faults.flushAndClose = [&p, f = fault.flushAndClose](int fd, std::string& why) {
                return f(p, fd, why);
            };
            std::vector<std::string> args = c.args;
            for (auto& a : args)
                if (a == "{file}") a = file;

            EXPECT_EQ(r.Run(args), cli::kExitFailed);

            const std::string out = ReadAll(r.out);
            const size_t red = out.find(fault.red + " (");
            ASSERT_NE(red, std::string::npos) << out;
            EXPECT_NE(out.find(": " + fault.reason, red), std::string::npos) << out;
            EXPECT_EQ(out.find(c.successLine), std::string::npos) << out;
            EXPECT_EQ(out.find("CRC32"), std::string::npos) << "no fingerprint\n" << out;
            // The JIG's last end mark is the failure's ('I' beeps success).
            const auto commands = r.jig->CommandLog();
            const auto mark = std::find_if(commands.rbegin(), commands.rend(),
                                           [](uint8_t b) { return b == 'I' || b == 'O'; });
            ASSERT_NE(mark, commands.rend());
            EXPECT_EQ(*mark, 'O');
            EXPECT_TRUE(p.CurrentJob.Idle());
            EXPECT_FALSE(p.link.isOpen);
            EXPECT_LT(p.files.ImageFile, 0);
        }
    }
}

}  // namespace
}  // namespace zjig::test
