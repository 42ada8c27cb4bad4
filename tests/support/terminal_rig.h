// The terminal front end in process on the simulated JIG with the example
// lists and script in its data folder, as zoltrav-jig-cli runs it; what it
// prints goes to two temporary files.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/program.h"
#include "cli/command.h"
#include "cli/runner.h"
#include "cli/terminal_ui.h"
#include "compose/subsystems.h"
#include "sim/bench.h"
#include "sim/sim_driver.h"
#include "sim/sim_jig.h"
#include "tests/support/fixture.h"

namespace zjig::test {

// Everything written to f so far.
inline std::string ReadAll(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    return text;
}

// The terminal's port with a technician in front of it: every log entry is
// shown to onEntry (on the thread that logs it), and the open dialog can be
// cancelled.
class TechnicianUi : public cli::TerminalUi {
public:
    using cli::TerminalUi::TerminalUi;
    void AppendLog(const std::string& text, Rgb color) override {
        cli::TerminalUi::AppendLog(text, color);
        if (color == colors::Red) ++redLogged;
        if (onEntry) onEntry(text);
    }
    std::optional<std::string> ChooseOpenFile(const FileDialogRequest& request) override {
        if (cancelOpen) return std::nullopt;
        return cli::TerminalUi::ChooseOpenFile(request);
    }
    // Set before a run, read during it.
    std::function<void(const std::string&)> onEntry;
    bool cancelOpen = false;
    // The log entries made in red so far.
    std::atomic<int> redLogged{0};
};

struct TerminalRig {
    struct Setup {
        cli::TerminalUi::Streams streams;  // out and err are the rig's own
        // The example lists and script in the data folder.
        bool examples = true;
        // The backup before a write, into the data folder's backups/ (as the
        // program has it unless --no-backup).
        bool backup = true;
    };
    TerminalRig() : TerminalRig(Setup{}) {}
    explicit TerminalRig(const Setup& setup)
        : out(std::tmpfile()), err(std::tmpfile()), ui(WithFiles(setup.streams)) {
        namespace fs = std::filesystem;
        if (setup.examples)
            for (const auto& e : fs::directory_iterator(fs::path(ZJIG_SOURCE_DIR) / "data"))
                if (e.path().extension() == ".txt" || e.path().extension() == ".vss")
                    fs::copy_file(e.path(), dir / e.path().filename().string());
        jig = std::make_unique<sim::SimJig>();
        sim::InstallSimModules(*jig);
        jig->PowerOn();
        driver.Plug(jig->Serial());
        program = std::make_unique<Program>(ui, driver, dir.Path());
        program->limits.idleMs = 1000;
        program->backup.enabled = backupOption = setup.backup;
        program->backup.folder = dir / "backups";
        ComposeProgram(*program);
    }
    ~TerminalRig() {
        program->jobs.WaitIdle(std::chrono::seconds(30));
        program.reset();
        jig.reset();
        std::fclose(out);
        std::fclose(err);
    }
    cli::TerminalUi::Streams WithFiles(cli::TerminalUi::Streams s) {
        s.out = out;
        s.err = err;
        return s;
    }
    Program& p() { return *program; }
    std::string Out() { return ReadAll(out); }
    std::string Err() { return ReadAll(err); }
    // Runs one command line ({image}: the data folder's image.bin) as
    // zoltrav-jig-cli does; its exit status.
    int Run(std::vector<std::string> args) {
        for (auto& a : args)
            if (a == "{image}") a = (dir / "image.bin").string();
        cli::Command command;
        std::string error;
        if (!cli::ParseCommand(args, command, error)) {
            ADD_FAILURE() << "usage error: " << error;
            return -1;
        }
        // What the program does with its options.
        if (backupOption) program->backup.enabled = !command.program.noBackup;
        return cli::RunCommand(*program, ui, command, interrupts);
    }
    std::vector<std::filesystem::path> Backups() const {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir / "backups", ec))
            files.push_back(e.path());
        return files;
    }

    TempDir dir;
    FILE* out;
    FILE* err;
    TechnicianUi ui;
    sim::SimDriver driver;
    std::unique_ptr<sim::SimJig> jig;
    std::unique_ptr<Program> program;
    std::atomic<int> interrupts{0};
    bool backupOption = true;  // --no-backup turns the backup off
};

}  // namespace zjig::test
