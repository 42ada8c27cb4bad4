// The system's text for a Windows error code, without its line end.
#pragma once

#include <cstdint>
#include <string>

namespace zjig {

std::string WindowsErrorText(uint32_t code);

}  // namespace zjig
