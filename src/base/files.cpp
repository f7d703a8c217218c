#include <random>

#include "base/files.h"

namespace base {

namespace files_detail {
// A random run of digits for temporary names.
std::string randomDigits() {
  static thread_local std::mt19937 rng{std::random_device{}()};
  return std::to_string(rng());
}
}  // namespace files_detail

}  // namespace base
