/*
 * Runs one fuzz case: the first input byte picks a scenario, the second sets the AnswerJig's flag
 * and device count, and the rest drives the JIG's answers. The scenario's command runs through the
 * CLI on a composed Program; then the harness checks that nothing is left open or busy, and holds
 * the transcript against ApplyRules: a success needs every described success answer, the image
 * bytes sent must match the expected stream, and a read file must be exactly the blocks received
 * whole. Data folders, image files and expected streams are made once per process under their own
 * mutexes.
 */
#include "tests/fuzz/support/jig_harness.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "app/main_form.h"
#include "app/program.h"
#include "cli/command.h"
#include "cli/runner.h"
#include "cli/terminal_ui.h"
#include "compose/subsystems.h"
#include "keyboard/keyboard_test.h"
#include "maintenance/firmware_update.h"
#include "tests/fuzz/support/answer_jig.h"
#include "tests/fuzz/support/answer_rules.h"
#include "tests/fuzz/support/fuzz_files.h"
#include "tests/fuzz/support/quiet_ui.h"

namespace zjig::fuzz {

namespace {

namespace fs = std::filesystem;

// The data folder of a scenario: the example lists of the tree, the
// harness's MEC chip list, the example script and the firmware file.
}  // namespace

fs::path DataFolderOf(const Scenario& s) {
    static std::mutex m;
    static std::map<std::string, fs::path> made;
    std::lock_guard lock(m);
    // The folder depends only on firmware size and marker: size 5000 with the marker gives
    // "data-5000-marker".
    const std::string key = std::to_string(s.firmwareSize) + (s.updateMarker ? "-marker" : "");
    if (auto it = made.find(key); it != made.end()) return it->second;
    const fs::path dir = WorkFolder() / ("data-" + key);
    fs::create_directories(dir);
    for (const char* name : {"MB connection ENE.txt", "MB connection ITE.txt",
                             "MB connection NUVOTON.txt", "NUVOTON.vss"})
        fs::copy_file(SourceData(name), dir / name, fs::copy_options::overwrite_existing);
    // The MEC chip list is written from the harness constants, so the chip the engine reads
    // matches the regions MakeExpected lays out.
    WriteFile(dir / "MEC settings.txt",
              "CHIP=FUZZ-MEC FLASH_start=" + std::to_string(kFuzzMecFlashStart) +
                  " FLASH_size_bytes=" + std::to_string(kFuzzMecFlashSize) +
                  " INFO_start=" + std::to_string(kFuzzMecInfoStart) +
                  " INFO_size_bytes=" + std::to_string(kFuzzMecInfoSize) + "\r\n");
    // The firmware file holds the first firmwareSize bytes of the data stream, the same bytes
    // MakeExpected models.
    WriteFile(dir / kFirmwareFileName, DataBytes(s.firmwareSize));
    if (s.updateMarker) WriteFile(dir / "UPDATE.txt", "update\r\n");
    made[key] = dir;
    return dir;
}

namespace {

// The size of a write's image file.
size_t ImageSize(const Scenario& s) {
    // A nonzero imageSize overrides the family's size.
    if (s.imageSize) return s.imageSize;
    switch (s.family) {
        case JigFamily::Ite: return s.flash192 ? 196608 : 131072;
        case JigFamily::Mec: return kFuzzMecFlashSize + kFuzzMecInfoSize;
        case JigFamily::Edid: return 256;
        default: return 131072;
    }
}

// The image file of a write, made once per size.
fs::path ImageFile(size_t size) {
    static std::mutex m;
    static std::map<size_t, fs::path> made;
    std::lock_guard lock(m);
    if (auto it = made.find(size); it != made.end()) return it->second;
    const fs::path file = WorkFolder() / ("image-" + std::to_string(size) + ".bin");
    WriteFile(file, DataBytes(size));
    made[size] = file;
    return file;
}

// The stream a write sends into the chip (and its verification reads back):
// the file padded with 0xFF; for MEC the regions of the chosen item.
std::vector<uint8_t> MakeExpected(const Scenario& s) {
    // at pads with 0xFF past the end of the file.
    const size_t fileSize = s.family == JigFamily::FirmwareUpdate ? s.firmwareSize : ImageSize(s);
    auto at = [&](size_t i) { return i < fileSize ? DataByte(i) : uint8_t{0xFF}; };
    std::vector<uint8_t> out;
    if (s.family == JigFamily::Mec) {
        // mecRegion 0 keeps the flash region only, 2 the info region only, any other value both;
        // info bytes come from the file offsets after the flash region.
        if (s.mecRegion != 2)
            for (size_t i = 0; i < kFuzzMecFlashSize; ++i) out.push_back(at(i));
        if (s.mecRegion != 0)
            for (size_t i = 0; i < kFuzzMecInfoSize; ++i) out.push_back(at(kFuzzMecFlashSize + i));
        return out;
    }
    // The stream is 196608 bytes whatever the file size, so a 131072-byte image ends in 65536
    // bytes of 0xFF.
    size_t size = 196608;
    if (s.family == JigFamily::Edid) size = 256;
    // Rounds down to 128 and adds a block: 5000 gives 4992 + 128 = 5120, and an exact 5120 still
    // gives 5248.
    if (s.family == JigFamily::FirmwareUpdate) size = s.firmwareSize / 128 * 128 + 128;
    for (size_t i = 0; i < size; ++i) out.push_back(at(i));
    return out;
}

}  // namespace

std::vector<std::string> ArgsOf(const Scenario& s, const std::vector<std::string>& args,
                                const fs::path& readFile) {
    std::vector<std::string> out;
    for (const auto& a : args) {
        // The placeholder "FILE" becomes the image file for writes and the read file for every
        // other operation.
        if (a != "FILE")
            out.push_back(a);
        else
            out.push_back((s.op == Op::Write ? ImageFile(ImageSize(s)) : readFile).string());
    }
    return out;
}

namespace {

const std::vector<uint8_t>& Expected(const Scenario& s) {
    static std::mutex m;
    static std::map<std::string, std::vector<uint8_t>> made;
    std::lock_guard lock(m);
    // Cached by scenario name, so two scenarios sharing a name share the first one's stream; the
    // returned reference stays valid since map entries do not move.
    auto it = made.find(s.name);
    if (it == made.end()) it = made.emplace(s.name, MakeExpected(s)).first;
    return it->second;
}

std::string Tail(const std::vector<Exchange>& t) {
    std::string s;
    // Only the last six exchanges, each shown to 12 bytes, are appended to a failure message.
    const size_t from = t.size() > 6 ? t.size() - 6 : 0;
    for (size_t i = from; i < t.size(); ++i)
        s += "\n  frame " + std::to_string(i) + " at " + std::to_string(t[i].writtenAtMs) +
             " ms: " + HexBytes(t[i].frame, 12) + "-> " + HexBytes(t[i].answer, 12);
    return s;
}

}  // namespace

void RunJigAnswers(const std::vector<Scenario>& scenarios, const uint8_t* data, size_t size) {
    InputReader input(data, size);
    // Modulo keeps any byte a valid index: with 7 scenarios, byte 9 picks scenario 2.
    const Scenario& s = scenarios[input.Byte() % scenarios.size()];
    const uint8_t flags = input.Byte();
    // Bit 0 goes to the JIG as a flag and bits 1 and 2 give the devices: flags 0x05 gives true and
    // 2.
    const auto devices = static_cast<AnswerJig::Devices>((flags >> 1) & 3);
    AnswerJig jig(input, (flags & 1) != 0, devices);

    const fs::path dataDir = DataFolderOf(s);
    const fs::path readFile = WorkFolder() / "read.bin";
    std::error_code ec;
    // A read file left by an earlier case would otherwise be checked as this case's output.
    fs::remove(readFile, ec);
    const std::vector<std::string> args = ArgsOf(s, s.args, readFile);
    cli::Command command;
    std::string error;
    // A failing parse means the scenario itself is wrong, not the engine.
    if (!cli::ParseCommand(args, command, error))
        PropertyFailed("the scenario " + s.name + " is no valid command: " + error);

    QuietUi ui;
    std::atomic<int> interrupts{0};
    std::atomic<bool> exitPressed{false};
    int status = 0;
    bool success = false;
    std::vector<Exchange> transcript;
    std::string log;
    {
        // Program lives only in this scope, so its own checks run while it exists and ApplyRules
        // runs after it is gone.
        Program p(ui, jig, dataDir);
        ComposeProgram(p);
        jig.onUserAction = [&](AnswerJig::UserAction a) {
            if (a == AnswerJig::UserAction::Exit) {
                exitPressed = true;
                StopKeyboardTest(p);
            } else {
                // In the terminal, Ctrl+C is how the keyboard test is ended:
                // the front end presses "Exit" for it once it sees it (on its
                // own, real-time, polling), so the test may end as a success.
                if (s.family == JigFamily::Keyboard) exitPressed = true;
                // The counter is what RunCommand watches; stopRequested also stops a running
                // operation.
                ++interrupts;
                p.limits.stopRequested = true;
            }
        };
        // Counting runs before and after tells whether this command started a firmware update.
        const int updatesBefore = FirmwareUpdateRuns(p);
        status = cli::RunCommand(p, ui, command, interrupts);
        // The command may leave work on the worker; outcome and resources are read only once it is
        // idle.
        if (!p.jobs.WaitIdle(std::chrono::seconds(60)))
            PropertyFailed(s.name + ": the worker did not end");
        const bool updated = FirmwareUpdateRuns(p) > updatesBefore;
        if (s.family == JigFamily::FirmwareUpdate)
            success = ui.Log().find("UPDATE completed successfully.") != std::string::npos;
        else
            // The engine's own verdict counts too, unless Ctrl+C stopped the
            // command between its steps: then the last operation (the
            // connection check) may have succeeded while the command's own
            // never ran.
            success = status == cli::kExitOk || (status != cli::kExitInterrupted && !updated &&
                                                 p.op.outcome == Outcome::Succeeded);

        // The transcript is taken before the checks below so their failure messages can show its
        // tail.
        transcript = jig.TakeTranscript();
        log = ui.Log();
        auto broken = [&](const std::string& what) {
            PropertyFailed(s.name + ": " + what + Tail(transcript));
        };
        // Each of these checks that the command released what it used, whatever its result.
        if (!p.CurrentJob.Idle()) broken("CurrentJob is " + p.CurrentJob.Text() + " at the end");
        if (p.link.isOpen) broken("the link is open at the end");
        if (jig.OpenHandles() != 0) broken("a device is still open at the end");
        if (p.files.ImageFile >= 0) broken("an image file is still open at the end");
    }

    RuleInput in{s, transcript, Expected(s), exitPressed.load()};
    const RuleResult r = ApplyRules(in);
    if (const char* dump = std::getenv("ZJIG_FUZZ_DUMP")) {
        // ZJIG_FUZZ_DUMP=FROM,TO prints those frames of the transcript.
        size_t from = 0, to = 0;
        // A value that does not parse leaves from and to at 0, which prints frame 0 alone.
        std::sscanf(dump, "%zu,%zu", &from, &to);
        for (size_t i = from; i <= to && i < transcript.size(); ++i)
            std::fprintf(stderr, "  frame %zu at %llu ms: %s-> %s\n", i,
                         static_cast<unsigned long long>(transcript[i].writtenAtMs),
                         HexBytes(transcript[i].frame, 12).c_str(),
                         HexBytes(transcript[i].answer, 12).c_str());
    }
    if (const char* v = std::getenv("ZJIG_FUZZ_VERBOSE"); v && std::string(v) == "2")
        std::fprintf(stderr, "%s", log.c_str());
    if (std::getenv("ZJIG_FUZZ_VERBOSE"))
        std::fprintf(stderr, "%s: exit %d, %s, %zu frames, %llu ms; rules: %s\n", s.name.c_str(),
                     status, success ? "success" : "failure", transcript.size(),
                     static_cast<unsigned long long>(jig.NowMs()),
                     r.missing.empty() ? "every success answer received" : r.missing.c_str());
    auto broken = [&](const std::string& what) {
        PropertyFailed(s.name + ": " + what + Tail(transcript));
    };
    // Only success without the described answers fails; a failure despite every answer is allowed.
    if (success && !r.missing.empty())
        broken("ended in success without the described success answers: " + r.missing);

    // The image data sent to the chip is the image, in order.
    for (size_t i = 0; i < r.written.size(); ++i)
        if (i >= in.expected.size() || r.written[i] != in.expected[i])
            broken("image byte " + std::to_string(i) + " was sent wrong");

    // A read file holds exactly the blocks accepted.
    if (s.op == Op::Read && fs::exists(readFile, ec)) {
        const std::vector<uint8_t> file = ReadFile(readFile);
        // at is the file offset and k the next block; each block must follow the previous one
        // exactly.
        size_t at = 0, k = 0;
        while (at < file.size()) {
            if (k >= r.blocks.size())
                broken("the read file holds " + std::to_string(file.size()) +
                       " bytes, more than the " + std::to_string(k) + " blocks received whole");
            const auto& b = r.blocks[k++];
            // A file ending partway through a block counts as differing from it.
            if (file.size() - at < b.size() || !std::equal(b.begin(), b.end(), file.begin() + at))
                broken("the read file differs from the data of block " + std::to_string(k) +
                       " as the JIG sent it");
            at += b.size();
        }
        // Only a successful read must hold every block; a failed one may stop early.
        if (success && k != r.blocks.size())
            broken("a successful read file lacks blocks the JIG sent");
    }
    // Removed at the end so the next case starts without a read file.
    fs::remove(readFile, ec);
}

}  // namespace zjig::fuzz
