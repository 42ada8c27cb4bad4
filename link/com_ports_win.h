// The COM ports of Windows for the COM backend (link/com_driver.h): the port
// list through SetupAPI (the "Ports" device class), and the serial calls with
// overlapped ReadFile/WriteFile and WaitCommEvent.
#pragma once

#include <memory>

#include "link/com_driver.h"

namespace zjig {

std::unique_ptr<ComApi> MakeWindowsComApi();

}  // namespace zjig
