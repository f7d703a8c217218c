/*
 * Reads and writes integers and UTF-16 text at byte offsets in a little-endian buffer, independent
 * of the host's byte order. The text methods build on u16 and setU16, with UTF-8 converted at the
 * edges. Offsets are checked by assert alone, so callers must pass ones that fit.
 */
#include "base/record.h"

#include <algorithm>
#include <cassert>

#include "base/text.h"

namespace base {

uint16_t Record::u16(size_t o) const {
  assert(o + 2 <= bytes_.size());
  return static_cast<uint16_t>(bytes_[o] | (bytes_[o + 1] << 8));
}

uint32_t Record::u32(size_t o) const {
  assert(o + 4 <= bytes_.size());
  return static_cast<uint32_t>(bytes_[o]) | (static_cast<uint32_t>(bytes_[o + 1]) << 8) |
         (static_cast<uint32_t>(bytes_[o + 2]) << 16) | (static_cast<uint32_t>(bytes_[o + 3]) << 24);
}

void Record::setU16(size_t o, uint16_t v) {
  assert(o + 2 <= bytes_.size());
  bytes_[o] = static_cast<uint8_t>(v);
  bytes_[o + 1] = static_cast<uint8_t>(v >> 8);
}

void Record::setU32(size_t o, uint32_t v) {
  assert(o + 4 <= bytes_.size());
  for (int i = 0; i < 4; ++i) bytes_[o + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::u16string Record::utf16(size_t o, size_t units) const {
  std::u16string out;
  // Also stops at the end of the buffer, so a `units` that reaches too far yields shorter text.
  for (size_t i = 0; i < units && o + 2 * i + 2 <= bytes_.size(); ++i) {
    char16_t c = static_cast<char16_t>(u16(o + 2 * i));
    if (c == 0) break;
    out += c;
  }
  return out;
}

std::string Record::text(size_t o, size_t units) const { return utf16ToUtf8(utf16(o, units)); }

void Record::setUtf16(size_t o, size_t units, std::u16string_view text) {
  if (units == 0) return;
  // One unit is kept for the zero: with 4 units, "abcde" is stored as "abc".
  size_t n = std::min(text.size(), units - 1);
  // Every remaining unit is zeroed too, so no older, longer text survives behind the new one.
  for (size_t i = 0; i < units; ++i) setU16(o + 2 * i, i < n ? text[i] : 0);
}

void Record::setText(size_t o, size_t units, std::string_view utf8) { setUtf16(o, units, utf8ToUtf16(utf8)); }

Record Record::slice(size_t o, size_t length) const {
  assert(o + length <= bytes_.size());
  Record out(length);
  std::copy_n(bytes_.begin() + o, length, out.bytes_.begin());
  return out;
}

void Record::put(size_t o, const Record& part) {
  assert(o + part.size() <= bytes_.size());
  std::copy(part.bytes_.begin(), part.bytes_.end(), bytes_.begin() + o);
}

std::u16string_view untilZero(std::u16string_view text) {
  size_t n = text.find(u'\0');
  return n == std::u16string_view::npos ? text : text.substr(0, n);
}

}  // namespace base
