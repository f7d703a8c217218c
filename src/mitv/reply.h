// Decoding of the device's answers, apart from the transport so that it can
// be fuzzed on its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "mitv/mitv.h"

namespace mitv {

// The body {"msg": text, "data": any}: "msg" must be exactly "success";
// `decode`, when given, receives "data" when present.
base::Error decodeReply(std::string_view body, const Decoder& decode);

// The data records of the operations. A null record stays empty.
base::Error decodeDeviceName(const base::json::Value& data, std::string& name);
base::Error decodeSources(const base::json::Value& data, std::vector<Source>& sources);
base::Error decodeVolume(const base::json::Value& data, int64_t& volume, int64_t& maxVolume);

}  // namespace mitv
