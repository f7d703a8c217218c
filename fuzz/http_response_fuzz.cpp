// Raw bytes from the device's socket, in small uneven pieces.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "mitv/http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view wire(reinterpret_cast<const char*>(data), size);
  size_t pos = 0, turn = 0;
  auto recv = [&](char* buffer, size_t room) -> base::Result<size_t> {
    // Sizes cycle from 1 to 7, so ten bytes with ample room arrive as 1, 2, 3, 4, then 0.
    size_t n = std::min({room, wire.size() - pos, 1 + (turn++ % 7)});
    std::copy_n(wire.data() + pos, n, buffer);
    pos += n;
    return n;
  };
  constexpr size_t kLimit = 4096;
  auto r = mitv::readResponse(recv, kLimit);
  if (r && r->body.size() > kLimit) std::abort();
  return 0;
}
