/*
 * Formats printf-style text into strings and errors, and trims, compares, lowers and quotes text.
 * sprintf and errorf both go through vSprintf, which measures before it allocates. quoteEscaped
 * decodes one character at a time and picks an escape by its value, asking printable whether it
 * may stand as it is.
 */
#include "base/strings.h"

#include <cstdio>

#include "base/error.h"
#include "base/text.h"

namespace base {

std::string vSprintf(const char* format, va_list args) {
  va_list copy;
  // Formatting uses up an argument list, so the first pass works on a copy and `args` is left for
  // a second.
  va_copy(copy, args);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  // n leaves out the terminating zero: 255 characters fit the buffer, 256 do not.
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, n);
  std::string out(static_cast<size_t>(n), '\0');
  // The extra one is the string's own terminator, where vsnprintf writes its zero.
  std::vsnprintf(out.data(), out.size() + 1, format, args);
  return out;
}

std::string sprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = vSprintf(format, args);
  va_end(args);
  return out;
}

Error errorf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = vSprintf(format, args);
  va_end(args);
  return Error::make(std::move(out));
}

// The result is a view into the caller's text and must not outlive it; text of blanks alone gives
// an empty view.
std::string_view trimSpace(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

bool hasPrefix(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool hasSuffix(std::string_view text, std::string_view suffix) {
  // The size test comes first because the subtraction would wrap for a text shorter than the
  // suffix.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace base

namespace base {

namespace {

// Characters that do not print and can turn up in device names:
// separators other than the ASCII space, format characters, private use and
// noncharacters. Unassigned code points are not tracked (no Unicode tables
// here), so they print as they are.
bool printable(char32_t c) {
  if (c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f)) return false;
  struct Range {
    char32_t lo, hi;
  };
  static constexpr Range kNotPrintable[] = {
      {0x00A0, 0x00A0},    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
      {0x070F, 0x070F},    {0x08E2, 0x08E2},   {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},
      {0x2028, 0x202F},    {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},   {0xD800, 0xF8FF},
      {0xFDD0, 0xFDEF},    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F},  {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
      {0xF0000, 0x10FFFF},
  };
  // The mask drops the plane and the lowest bit, so 0x1FFFF gives 0xFFFE just as 0x1FFFE does.
  if ((c & 0xFFFE) == 0xFFFE) return false;  // U+xFFFE and U+xFFFF in every plane
  for (const Range& r : kNotPrintable)
    if (c >= r.lo && c <= r.hi) return false;
  return true;
}

}  // namespace

std::string quoteEscaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    char32_t c = decodeUtf8(text, pos);
    // One consumed byte means an invalid one, so 0xFF is written as \xff. A real U+FFFD takes
    // three bytes and is printed unchanged.
    if (c == 0xFFFD && pos - start == 1) {
      unsigned char b = static_cast<unsigned char>(text[start]);
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
      continue;
    }
    // `continue` here moves on to the next character of the text; only `break` reaches the tests
    // below.
    switch (c) {
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    if (printable(c)) {
      out.append(text.substr(start, pos - start));
    } else if (c < 0x80) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c < 0x10000) {
      out += sprintf("\\u%04x", static_cast<unsigned>(c));
    } else {
      out += sprintf("\\U%08x", static_cast<unsigned>(c));
    }
  }
  out += '"';
  return out;
}

std::string toLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace base
