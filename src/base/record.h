// Fixed-layout records exchanged with Windows, as little-endian byte buffers
// read and written at the offsets the Windows API documents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base {

class Record {
 public:
  explicit Record(size_t size) : bytes_(size, 0) {}

  size_t size() const { return bytes_.size(); }
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }

  uint16_t u16(size_t offset) const;
  uint32_t u32(size_t offset) const;
  int32_t i32(size_t offset) const { return static_cast<int32_t>(u32(offset)); }
  void setU16(size_t offset, uint16_t value);
  void setU32(size_t offset, uint32_t value);
  void setI32(size_t offset, int32_t value) { setU32(offset, static_cast<uint32_t>(value)); }

  // UTF-16 text of an array of `units` code units, up to its first zero.
  std::u16string utf16(size_t offset, size_t units) const;
  // UTF-8 form of Utf16.
  std::string text(size_t offset, size_t units) const;
  // Writes `text` into the array, truncated so that a terminating zero fits.
  void setUtf16(size_t offset, size_t units, std::u16string_view text);
  void setText(size_t offset, size_t units, std::string_view utf8);

  // A copy of `length` bytes at `offset`.
  Record slice(size_t offset, size_t length) const;
  void put(size_t offset, const Record& part);

 private:
  std::vector<uint8_t> bytes_;
};

// The text up to the first zero unit of a zero-terminated UTF-16 buffer.
std::u16string_view untilZero(std::u16string_view text);

}  // namespace base
