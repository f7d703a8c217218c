#include <random>

#include "base/files.h"

namespace base {

namespace files_detail {
// A random run of digits for temporary names.
std::string tooLarge(const std::string& path, uint64_t maxBytes) {
  return "read " + path + ": file too large (over " + std::to_string(maxBytes) + " bytes)";
}

std::string randomDigits() {
  static thread_local std::mt19937 rng{std::random_device{}()};
  return std::to_string(rng());
}
}  // namespace files_detail

}  // namespace base
