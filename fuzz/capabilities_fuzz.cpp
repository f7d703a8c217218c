// parseCapabilities reads whatever a monitor sends; it must never crash,
// loop or produce values outside a byte, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "display/ddc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  display::VCPCapabilities caps = display::parseCapabilities(text);
  size_t values = 0;
  for (const auto& [code, list] : caps) {
    for (int64_t v : list) {
      if (v < 0 || v > 255) std::abort();
      if (display::inputName(v).empty()) std::abort();
    }
    values += list.size();
  }
  // Every code and value comes from two input bytes.
  if ((caps.size() + values) * 2 > size) std::abort();
  return 0;
}
