// The process entry, independent of how the platform hands over arguments.
#pragma once

#include <string>
#include <vector>

#include "base/io.h"
#include "platform/platform.h"

namespace app {

struct Io {
  base::Writer& out;
  base::Writer& err;
};

// `args` are the arguments after the program name. Returns the exit status.
int main(const std::vector<std::string>& args, platform::Application& application, const Io& io);

// Changes and prints the launch-at-login state, then quits.
int setOpenAtLogin(platform::Application& application, bool on, const Io& io);

}  // namespace app
