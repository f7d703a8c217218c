// The WMI brightness calls behind display::Api (root\WMI). COM is initialised
// once per calling thread in the multithreaded apartment; every WMI call is
// semi-synchronous and bounded by a time-out. Blocking: background tasks only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/api.h"

namespace display::win32 {

int32_t wmiMonitorBrightness(std::vector<WmiBrightness>& instances);
int32_t wmiSetBrightness(const std::string& instanceName, uint32_t timeout, uint8_t brightness);

}  // namespace display::win32
