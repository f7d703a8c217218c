// The command line: each option is written with one or two dashes.
#pragma once

#include <chrono>
#include <string>

#include "app/shell/command.h"
#include "base/flags.h"

namespace app {

struct Options {
  bool show = false;
  bool probe = false;
  std::string report;
  std::string lanHost;
  std::string openAtLogin;
  std::chrono::nanoseconds smoke{0};
  Command command;  // the value options, in the order given
};

// Declares every option on `flags`, each writing into its field of `o`.
void registerOptions(base::FlagSet& flags, Options& o);

}  // namespace app
