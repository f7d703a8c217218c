// The system's text for a Windows error code, as one line without the final
// full stop's line break.
#pragma once

#include <cstdint>
#include <string>

namespace base {

std::string systemErrorText(uint32_t code);

}  // namespace base
