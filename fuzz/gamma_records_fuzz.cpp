// The gamma records file's decoder on arbitrary bytes: it must never crash,
// and what it keeps must save and read back as the same records, saving to
// the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "display/gamma.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto records = display::decodeGammaRecords(text);
  if (!records) return 0;
  const std::string saved = display::encodeGammaRecords(*records);
  auto back = display::decodeGammaRecords(saved);
  if (!back || *back != *records) std::abort();
  if (display::encodeGammaRecords(*back) != saved) std::abort();
  return 0;
}
