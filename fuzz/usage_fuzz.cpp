// The usage file loader on arbitrary bytes: it must never crash, whatever it
// keeps must save (its texts are UTF-8), and a saved file must read back as
// the same history, be accepted whole (never set aside) and save to the same
// bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "usage/usage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const usage::Days days = usage::decodeDays(text);
  auto saved = usage::encodeDays(days);
  if (!saved) std::abort();
  auto reread = usage::parseDays(*saved);
  if (!reread || *reread != days) std::abort();
  auto again = usage::encodeDays(days);
  if (!again || *again != *saved) std::abort();
  return 0;
}
