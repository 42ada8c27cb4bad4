#include "launch/process_text.h"

namespace zjig {

// The bytes as given: Linux file names are bytes, and the terminal's
// encoding is the user's.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void UseUtf8Console() {}

}  // namespace zjig
