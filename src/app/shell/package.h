/*
 * Holds the program's name, version and identifier in one shared constant.
 */
#pragma once

#include "app/shell/version.h"
#include "platform/platform.h"

namespace app {

inline const platform::Package kPackage{.name = "Vexo", .version = kVersion, .identifier = "local.vexo.app"};

}  // namespace app
