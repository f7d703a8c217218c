/*
 * Turns text such as "1m30s" into nanoseconds, or into an error that quotes the input. After an
 * optional sign the text is read as a run of number and unit pairs, each scaled by its unit and
 * added to an unsigned total. That total is kept within INT64_MAX, and the sign is applied last.
 */
#include "base/duration.h"

#include <cstdint>
#include <string>

namespace base {

namespace {

Error invalid(std::string_view text) { return Error::make("time: invalid duration \"" + std::string(text) + "\""); }

// Unit length in nanoseconds; 0 when unknown.
uint64_t unitNanos(std::string_view unit) {
  if (unit == "ns") return 1;
  if (unit == "us" || unit == "\xC2\xB5s" || unit == "\xCE\xBCs") return 1000;  // also µ (U+00B5) and μ (U+03BC)
  if (unit == "ms") return 1000'000;
  if (unit == "s") return 1000'000'000;
  if (unit == "m") return 60ull * 1000'000'000;
  if (unit == "h") return 3600ull * 1000'000'000;
  return 0;
}

}  // namespace

Result<std::chrono::nanoseconds> parseDuration(std::string_view text) {
  const std::string_view original = text;
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // The one number accepted without a unit; "-0" passes as well, since the sign is already gone,
  // but "00" fails for its missing unit.
  if (text == "0") return std::chrono::nanoseconds(0);
  if (text.empty()) return invalid(original);

  constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
  uint64_t total = 0;
  while (!text.empty()) {
    // Integer part.
    uint64_t whole = 0;
    size_t i = 0;
    bool overflow = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Tests whole * 10 + digit against kMax without computing it. After an overflow the unsigned
      // value may wrap, but it is then discarded.
      if (whole > (kMax - (text[i] - '0')) / 10) overflow = true;
      whole = whole * 10 + (text[i] - '0');
      ++i;
    }
    bool haveWhole = i > 0;
    if (overflow) return invalid(original);
    // Fraction: keep digits while they still add precision.
    uint64_t fraction = 0, scale = 1;
    bool haveFraction = false;
    if (i < text.size() && text[i] == '.') {
      ++i;
      size_t start = i;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Keeps at most 18 digits, so scale stops at 10^18; later digits are consumed but ignored.
        if (scale <= kMax / 10) {
          fraction = fraction * 10 + (text[i] - '0');
          scale *= 10;
        }
        ++i;
      }
      haveFraction = i > start;
    }
    if (!haveWhole && !haveFraction) return invalid(original);
    // The unit is everything up to the next digit or point, so the space in "1 m" becomes part of
    // it and is refused as unknown.
    size_t unitStart = i;
    while (i < text.size() && text[i] != '.' && (text[i] < '0' || text[i] > '9')) ++i;
    std::string_view unit = text.substr(unitStart, i - unitStart);
    if (unit.empty()) return Error::make("time: missing unit in duration \"" + std::string(original) + "\"");
    uint64_t per = unitNanos(unit);
    if (per == 0)
      return Error::make("time: unknown unit \"" + std::string(unit) + "\" in duration \"" + std::string(original) +
                         "\"");
    if (whole > kMax / per) return invalid(original);
    uint64_t value = whole * per;
    if (fraction > 0) {
      // For "1.5h" this is 5 * 3600e9 / 10, or 1800 s, on top of the whole hour. Anything below a
      // nanosecond is cut off, so "0.5ns" gives 0.
      long double part = static_cast<long double>(fraction) * static_cast<long double>(per) / scale;
      value += static_cast<uint64_t>(part);
      if (value > kMax) return invalid(original);
    }
    if (total > kMax - value) return invalid(original);
    total += value;
    text.remove_prefix(i);
  }
  // The total is at most INT64_MAX, so neither the cast nor the negation can overflow.
  int64_t signedTotal = static_cast<int64_t>(total);
  return std::chrono::nanoseconds(negative ? -signedTotal : signedTotal);
}

}  // namespace base
