// The terminal's commands on image files alone, without a JIG:
//   compare A B   the ranges where two images differ (as verify lists them)
//   inspect FILE  the image's fingerprint line and content line
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zjig::cli {

// "compare" or "inspect": the command's name; anything else: not a command
// on files.
bool IsFileCommand(const std::string& name);

// Checks the arguments that follow the command's name; false with a message
// on a usage error.
bool CheckFileCommand(const std::string& name, const std::vector<std::string>& files,
                      std::string& error);

// Runs the command; what it finds goes to out, a file it cannot read to err
// (the program's name, the file and the system's reason). Returns the exit
// status: compare 0 when the files are equal, 1 when they differ, 2 when one
// cannot be read; inspect 0 when the file was read (whatever it holds), 1
// when it cannot be read.
int RunFileCommand(const std::string& name, const std::vector<std::string>& files, FILE* out,
                   FILE* err);

}  // namespace zjig::cli
