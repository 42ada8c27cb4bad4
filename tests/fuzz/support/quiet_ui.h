// The user interface of the harnesses: the terminal front end's, writing to
// nowhere, with the log kept as text.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "cli/terminal_ui.h"

namespace zjig::fuzz {

class QuietUi : public cli::TerminalUi {
public:
    // Both output streams go to the null device, so nothing reaches a terminal; the log and the
    // error boxes are kept only in memory.
    QuietUi() : cli::TerminalUi(Streams{NullFile(), NullFile(), false, false}) {}
    void AppendLog(const std::string& text, Rgb color) override {
        {
            std::lock_guard lock(m_);
            // The text is kept under the lock and then passed on to the terminal front end's own
            // handling.
            log_ += text;
        }
        cli::TerminalUi::AppendLog(text, color);
    }
    void ErrorBox(const std::string& text) override {
        {
            std::lock_guard lock(m_);
            errorBoxes_ += text + "\n";
        }
        cli::TerminalUi::ErrorBox(text);
    }
    std::string Log() const {
        std::lock_guard lock(m_);
        return log_;
    }
    std::string ErrorBoxes() const {
        std::lock_guard lock(m_);
        return errorBoxes_;
    }

private:
    static FILE* NullFile() {
        // Opened once per process on first use, shared by every QuietUi, and never closed.
        static FILE* f = std::fopen("/dev/null", "w");
        return f;
    }
    mutable std::mutex m_;
    std::string log_;
    std::string errorBoxes_;
};

}  // namespace zjig::fuzz
