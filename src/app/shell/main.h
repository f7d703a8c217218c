// The process entry, independent of how the platform hands over arguments.
#pragma once

#include <string>
#include <vector>

#include "app/shell/shell.h"
#include "base/io.h"
#include "platform/platform.h"

namespace app {

struct Io {
  base::Writer& out;
  base::Writer& err;
};

// `args` are the arguments after the program name. Returns the exit status.
// `shellEnv` reaches the tray shell (tests put their store and clock there).
int main(const std::vector<std::string>& args, platform::Application& application, const Io& io,
         ShellEnv shellEnv = {});

// Changes and prints the launch-at-login state, then quits.
int setOpenAtLogin(platform::Application& application, bool on, const Io& io);

}  // namespace app
