// Fatal start-up errors: one line on standard error with the local date and
// time in front ("2026/12/22 15:04:05 message"), then status 1.
#pragma once

#include <string_view>

#include "base/io.h"

namespace app {

inline constexpr int kFatalStatus = 1;

// Writes the line and returns kFatalStatus for the caller to end with.
int fatal(base::Writer& err, std::string_view message);

// One line with the same date and time in front, for diagnostics that do
// not end anything.
void logLine(base::Writer& err, std::string_view message);

}  // namespace app
