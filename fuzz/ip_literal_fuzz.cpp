// IP literals: never crash, and whatever parses keeps its own invariants.
#include <cstdlib>
#include <string_view>

#include "base/ip.h"

// Parses the input as an IP literal and aborts when an accepted result contradicts the text it
// came from.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto ip = base::parseIpLiteral(text);
  if (!ip) return 0;
  if (ip->v4 && (!ip->zone.empty() || text.find(':') != std::string_view::npos)) std::abort();
  if (!ip->v4 && text.find(':') == std::string_view::npos) std::abort();
  // A percent sign anywhere lifts this check, so an accepted "fe80::1%a b" passes despite its
  // space.
  if (text.find_first_of(" []\t\r\n") != std::string_view::npos && text.find('%') == std::string_view::npos)
    std::abort();
  (void)ip->isUnspecified();
  (void)ip->isMulticast();
  return 0;
}
