// FTDI's D2XX library (ftd2xx.dll) loaded at run time: no header or import
// library of the vendor is needed to build. The calls are declared from the
// library's programmer's guide, only those the program uses.
#pragma once

#include <memory>
#include <string>

#include "link/d2xx_driver.h"

namespace zjig {

inline constexpr const char* kD2xxLibraryName = "ftd2xx.dll";

// The library, or nullptr when it cannot be loaded or lacks one of the calls;
// why then says which ("ftd2xx.dll: The specified module could not be found",
// "ftd2xx.dll has no FT_SetEventNotification").
std::unique_ptr<D2xxApi> LoadD2xxLibrary(std::string& why);

}  // namespace zjig
