// Fuzz target: the command lines of both programs: the terminal front end's
// (its modes, actions and choices) and the window program's, each parsed by
// CLI11 and checked after the parse.
//
// Input: byte 0 picks the program (bit 0), the rest are the arguments,
// separated by NUL bytes.
// Properties: a command line is taken or refused with a message, never
// thrown out of the parser; a command that is taken is whole: a mode, an
// action where the mode needs one, FILE exactly for read, write and verify,
// a cable the cable list has, a MEC region of the three, not --simulate
// with --port; the same arguments give the same verdict again.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "cli/command.h"
#include "launch/options.h"
#include "tests/fuzz/support/answer_jig.h"

using namespace zjig;
using namespace zjig::fuzz;

namespace {

constexpr size_t kMaxArgs = 24;

void CheckProgramOptions(const ProgramOptions& o) {
    if (o.simulate && o.port) PropertyFailed("--simulate and --port both taken");
    if (!o.simulate && (o.simulatedBench || o.simulatedFirmware || o.simulatedTiming))
        PropertyFailed("a --sim- option taken without --simulate");
    if (o.port && o.port->empty()) PropertyFailed("an empty --port taken");
}

void Terminal(const std::vector<std::string>& args) {
    cli::Command c;
    std::string error;
    const bool ok = cli::ParseCommand(args, c, error);
    cli::Command again;
    std::string error2;
    if (cli::ParseCommand(args, again, error2) != ok || error2 != error)
        PropertyFailed("the same arguments gave another verdict");
    if (!ok) {
        if (error.empty()) PropertyFailed("a refusal without a message");
        return;
    }
    if (c.help || c.version) return;
    if (!c.mode) PropertyFailed("a command without a mode");
    CheckProgramOptions(c.program);
    const bool keyboard = c.mode->name == "keyboard";
    if (!keyboard && c.action == cli::Action::None) PropertyFailed("a command without an action");
    if (keyboard && c.action != cli::Action::None)
        PropertyFailed("the keyboard test with an action");
    const bool withFile = c.action == cli::Action::Read || c.action == cli::Action::Write ||
                          c.action == cli::Action::Verify;
    if (withFile == c.file.empty()) PropertyFailed("FILE given or missing for the action");
    if (c.cable) {
        const auto item = cli::CableItem(*c.cable);
        if (std::find(kCableItems.begin(), kCableItems.end(), item) == kCableItems.end())
            PropertyFailed("a cable the cable list does not have: " + *c.cable);
        if (!c.mode->hasCable) PropertyFailed("--cable taken for a mode without cables");
    }
    if (c.board && (c.board->empty() || !c.mode->hasBoardList))
        PropertyFailed("--board taken where it cannot be used");
    for (const auto& entry : c.options) {
        const std::string& name = entry.first;
        const std::string& value = entry.second;
        const auto& own = c.mode->options;
        const auto option = std::find_if(own.begin(), own.end(),
                                         [&](const FamilyOption& o) { return o.name == name; });
        if (option == own.end()) PropertyFailed("--" + name + " taken for another mode");
        if (option->values.empty() ? value.empty()
                                   : std::find(option->values.begin(), option->values.end(),
                                               value) == option->values.end())
            PropertyFailed("--" + name + " taken with a value it does not take: " + value);
        if (!option->needs.empty() && !c.options.count(option->needs))
            PropertyFailed("--" + name + " taken without --" + option->needs);
    }
    if (c.seconds && (!keyboard || !(*c.seconds >= 0) || *c.seconds > 1e7))
        PropertyFailed("--seconds taken out of its range");
    if (c.readTwice && c.action != cli::Action::Read) PropertyFailed("--read-twice without read");
}

void Window(const std::vector<std::string>& args) {
    ProgramOptions o;
    std::string out, err;
    const auto stop = ParseWindowOptions(args, o, out, err);
    if (!stop) {
        CheckProgramOptions(o);
    } else {
        if (*stop == 0 && out.empty()) PropertyFailed("--help or --version without its text");
        if (*stop == 2 && err.rfind("zoltrav-jig: ", 0) != 0)
            PropertyFailed("a usage error untold");
        if (*stop != 0 && *stop != 2) PropertyFailed("an exit status other than 0 or 2");
    }

    std::vector<std::string> rest = args;
    ProgramOptions taken;
    std::string error;
    if (TakeProgramOptions(rest, taken, error)) {
        CheckProgramOptions(taken);
        // What is left is the other arguments, in their order.
        auto it = args.begin();
        for (const auto& r : rest) {
            it = std::find(it, args.end(), r);
            if (it == args.end()) PropertyFailed("an argument left over that was not given");
            ++it;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool window = data[0] & 1;
    std::vector<std::string> args;
    std::string arg;
    for (size_t i = 1; i < size && args.size() < kMaxArgs; ++i) {
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += static_cast<char>(data[i]);
        }
    }
    if (!arg.empty() && args.size() < kMaxArgs) args.push_back(arg);
    if (window)
        Window(args);
    else
        Terminal(args);
    return 0;
}
