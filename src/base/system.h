// The few facts about the running system that the data directory depends
// on, each answered by the platform's own query.
#pragma once

#include <optional>
#include <string>

namespace base {

// The variable's value (UTF-8); nullopt when it is not set.
std::optional<std::string> getEnv(const char* name);

// The full path of the running executable, when the system can tell.
std::optional<std::string> executablePath();

// The user's configuration directory: %APPDATA% on Windows, otherwise
// $XDG_CONFIG_HOME or $HOME/.config. nullopt when it cannot be determined.
std::optional<std::string> userConfigDir();

// The system's temporary directory, without a trailing separator.
std::string tempDir();

// The local date and time to the second as "20261226-101500", for naming
// files.
std::string localTimeStamp();

}  // namespace base
