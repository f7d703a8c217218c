// Accelerator strings from the settings file: never crash; what is accepted
// names a key and only the four modifiers.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/accelerator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  base::Result<platform::Accelerator> a = platform::parseAccelerator(text);
  if (a) {
    if (a->key == 0 || a->key > 0xFE) std::abort();
    if ((a->modifiers & ~uint32_t{0xF}) != 0) std::abort();
  } else if (!a.error().message().starts_with("platform: ")) {
    std::abort();
  }
  return 0;
}
