#pragma once

#include "platform/platform.h"

namespace app {

inline const platform::Package kPackage{.name = "Vexo", .version = "0.1.4", .identifier = "local.vexo.app"};

}  // namespace app
