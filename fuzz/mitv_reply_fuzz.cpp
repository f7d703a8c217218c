// The device's answer bodies through every operation's decoder.
#include <string_view>

#include "mitv/reply.h"

// Feeds one arbitrary body to decodeReply four times: once with no decoder, then once each for the
// device name, the sources and the volume. The results are dropped, since rejecting a body is as
// good an outcome as decoding it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  std::string name;
  std::vector<mitv::Source> sources;
  int64_t volume = 0, maxVolume = 0;
  (void)mitv::decodeReply(body, nullptr);
  (void)mitv::decodeReply(body, [&](const base::json::Value& v) { return mitv::decodeDeviceName(v, name); });
  (void)mitv::decodeReply(body, [&](const base::json::Value& v) { return mitv::decodeSources(v, sources); });
  (void)mitv::decodeReply(body, [&](const base::json::Value& v) { return mitv::decodeVolume(v, volume, maxVolume); });
  return 0;
}
