#include "base/files.h"

namespace base {

std::string JoinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  if (!IsPathSeparator(out.back())) out += IsPathSeparator('\\') ? '\\' : '/';
  out += name;
  return out;
}

std::string DirName(std::string_view path) {
  size_t i = path.size();
  while (i > 0 && !IsPathSeparator(path[i - 1])) --i;
  if (i == 0) return ".";
  size_t end = i - 1;  // the separator
  // Keep the root: "/" or "C:\".
  if (end == 0 || (end == 2 && path[1] == ':')) return std::string(path.substr(0, end + 1));
  while (end > 0 && IsPathSeparator(path[end - 1])) --end;
  return std::string(path.substr(0, end));
}

}  // namespace base
