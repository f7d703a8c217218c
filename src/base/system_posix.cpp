#include <unistd.h>

#include <cstdlib>

#include "base/files.h"
#include "base/system.h"

namespace base {

std::optional<std::string> GetEnv(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> ExecutablePath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return std::nullopt;
  return std::string(buf, static_cast<size_t>(n));
}

std::optional<std::string> UserConfigDir() {
  if (auto xdg = GetEnv("XDG_CONFIG_HOME"); xdg && !xdg->empty()) return xdg;
  if (auto home = GetEnv("HOME"); home && !home->empty()) return JoinPath(*home, ".config");
  return std::nullopt;
}

std::string TempDir() {
  if (auto tmp = GetEnv("TMPDIR"); tmp && !tmp->empty()) return *tmp;
  return "/tmp";
}

}  // namespace base
