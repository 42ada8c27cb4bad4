// The programs' own text is UTF-8 on every platform: their arguments and, for
// the terminal front end, what the console shows. One implementation per
// platform (process_text_posix.cpp, process_text_win.cpp).
#pragma once

#include <string>
#include <vector>

namespace zjig {

// The program's arguments as UTF-8, without the program's name. On Windows
// main() receives them in the system's code page, which cannot hold every
// file name (a Cyrillic folder on a western system); they are taken from the
// UTF-16 command line instead.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// A console the program writes to shows its UTF-8 as such (Windows: the
// console's output code page, until the program ends; elsewhere nothing to do).
void UseUtf8Console();

}  // namespace zjig
