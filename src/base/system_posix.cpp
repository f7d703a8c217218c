/*
 * Answers questions about the environment, the executable and the local time through POSIX calls.
 * The directory lookups go through getEnv and treat a variable set to nothing like one that is
 * missing, moving on to the next choice.
 */
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "base/files.h"
#include "base/system.h"

namespace base {

std::optional<std::string> getEnv(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> executablePath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  // readlink writes no terminator and cuts a long path silently, so n is the only length, and a
  // result filling all 4096 bytes is rejected as possibly cut.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return std::nullopt;
  return std::string(buf, static_cast<size_t>(n));
}

std::optional<std::string> userConfigDir() {
  if (auto xdg = getEnv("XDG_CONFIG_HOME"); xdg && !xdg->empty()) return xdg;
  if (auto home = getEnv("HOME"); home && !home->empty()) return joinPath(*home, ".config");
  return std::nullopt;
}

std::string tempDir() {
  if (auto tmp = getEnv("TMPDIR"); tmp && !tmp->empty()) return *tmp;
  return "/tmp";
}

std::string localTimeStamp() {
  time_t now = ::time(nullptr);
  tm local{};
  char buf[32];
  if (!::localtime_r(&now, &local) || std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local) == 0) return "0";
  return buf;
}

}  // namespace base
