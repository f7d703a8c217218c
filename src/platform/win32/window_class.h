// Window classes of this process's own windows.
#pragma once

#include <windows.h>

#include <string_view>

#include "base/error.h"

namespace platform::win32 {

// Registers `name` for `proc` in this module; a class registered already
// (a second window, a second object) is fine. Error: "platform: <what>:
// <the system's reason>".
base::Error registerWindowClass(const wchar_t* name, WNDPROC proc, std::string_view what, UINT style = 0);

}  // namespace platform::win32
