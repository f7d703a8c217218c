// The read-only diagnostics report: monitors, their modes and DDC/CI answers,
// and optionally one LAN device's name. Changes nothing anywhere.
#pragma once

#include <string>

#include "base/io.h"

namespace app {

void probe(base::Writer& out, const std::string& lanHost);

// `text`, or `fallback` when it is empty.
std::string orDefault(const std::string& text, const std::string& fallback);

}  // namespace app
