// Durations written as decimal numbers with unit suffixes ("1m30s", "1.5h",
// "250ms", "0"), the syntax of a conventional option parser.
#pragma once

#include <chrono>
#include <string_view>

#include "base/result.h"

namespace base {

// Units ns, us (also µs), ms, s, m, h; a leading sign; a bare "0".
// Errors read "time: invalid duration \"...\"" and the like.
Result<std::chrono::nanoseconds> parseDuration(std::string_view text);

}  // namespace base
