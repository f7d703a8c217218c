// The settings file: any bytes decode or fail cleanly, and what decodes
// survives encoding and decoding again unchanged.
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "app/store/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  app::Settings s;
  if (!app::decodeSettings(text, s).ok()) return 0;
  s.validate();
  auto encoded = s.encode();
  if (!encoded) return 0;  // a non-finite number in the map
  app::Settings again;
  if (!app::decodeSettings(*encoded, again).ok()) std::abort();
  again.validate();
  auto twice = again.encode();
  if (!twice || *twice != *encoded) std::abort();
  return 0;
}
