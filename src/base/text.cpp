/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. decodeUtf8 is the single place
 * that judges UTF-8: the length, prefix, validity and UTF-16 functions loop over it, passing a
 * position that it moves forward. appendUtf8 does the opposite and ends the path from UTF-16. No
 * state is kept between calls.
 */
#include "base/text.h"

namespace base {

namespace {
constexpr char32_t kReplacement = 0xFFFD;
bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
}  // namespace

// The range of the code point picks one to four bytes, six bits to each continuation byte. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || isSurrogate(c)) c = kReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// pos must be below s.size(), since the first byte is read unchecked. For E2 82 AC, c grows from
// 0x2 to 0x82 to 0x20AC.
char32_t decodeUtf8(std::string_view s, size_t& pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  // Lead byte → continuation count and the allowed range of the second byte,
  // which rules out overlong forms, surrogates and values past U+10FFFF.
  size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t c = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Stray continuation bytes, C0, C1 and F5 to FF cannot start a sequence.
    ++pos;
    return kReplacement;
  }
  for (size_t k = 1; k <= need; ++k) {
    size_t i = pos + k;
    unsigned char b = i < s.size() ? byte(i) : 0;
    bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (i >= s.size() || !ok) {
      // Only the lead byte is skipped, so the next call looks at the following byte afresh: E2 82
      // 41 gives U+FFFD twice, then "A".
      ++pos;  // an invalid sequence yields one replacement per byte
      return kReplacement;
    }
    c = (c << 6) | (b & 0x3F);
  }
  pos += need + 1;
  return c;
}

size_t utf8Length(std::string_view s) {
  size_t n = 0;
  for (size_t pos = 0; pos < s.size(); ++n) (void)decodeUtf8(s, pos);
  return n;
}

std::string_view utf8Prefix(std::string_view s, size_t characters) {
  size_t pos = 0;
  for (size_t n = 0; n < characters && pos < s.size(); ++n) (void)decodeUtf8(s, pos);
  return s.substr(0, pos);
}

bool validUtf8(std::string_view s) {
  for (size_t pos = 0; pos < s.size();) {
    size_t start = pos;
    char32_t c = decodeUtf8(s, pos);
    // A genuine U+FFFD in the text decodes to the same value as an error, so its three bytes are
    // compared to tell them apart.
    if (c == kReplacement && !(pos - start == 3 && s.substr(start, 3) == "\xEF\xBF\xBD")) return false;
  }
  return true;
}

std::u16string utf8ToUtf16(std::string_view s) {
  std::u16string out;
  // Enough for any input: a code unit never comes from less than one byte.
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) {
    char32_t c = decodeUtf8(s, pos);
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (isSurrogate(c)) {
      c = kReplacement;
    }
    appendUtf8(out, c);
  }
  return out;
}

}  // namespace base
