/*
 * Parses IPv4 and IPv6 literals into bytes and tells whether an address is unspecified or
 * multicast. parseIpLiteral picks the parser by the presence of a colon; an IPv4 address fills the
 * first four bytes and sets v4, an IPv6 one fills sixteen and may carry a zone. Both tests go
 * through mappedV4 first, so an IPv4 address gets the same answer in its plain and mapped forms.
 */
#include "base/ip.h"

namespace base {

namespace {

// An IPv6 address that carries an IPv4 one (::ffff:a.b.c.d) is judged by it.
bool mappedV4(const IpAddress& a, const uint8_t*& v4) {
  if (a.v4) {
    v4 = a.bytes.data();
    return true;
  }
  for (int i = 0; i < 10; ++i)
    if (a.bytes[i] != 0) return false;
  if (a.bytes[10] != 0xff || a.bytes[11] != 0xff) return false;
  v4 = a.bytes.data() + 12;
  return true;
}

bool parseV4(std::string_view s, uint8_t out[4]) {
  int part = 0;
  size_t i = 0;
  while (true) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    size_t start = i;
    int value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      value = value * 10 + (s[i] - '0');
      // Checked at every digit, so a long run of digits cannot overflow value.
      if (value > 255) return false;
      ++i;
    }
    if (i - start > 1 && s[start] == '0') return false;  // "020" is octal to some parsers
    out[part++] = static_cast<uint8_t>(value);
    if (part == 4) return i == s.size();
    if (i >= s.size() || s[i] != '.') return false;
    ++i;
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool parseV6(std::string_view s, uint8_t out[16]) {
  int groups = 0;     // 16-bit groups written so far
  int ellipsis = -1;  // group index where "::" stood
  size_t i = 0;
  if (s.size() >= 2 && s[0] == ':' && s[1] == ':') {
    ellipsis = 0;
    i = 2;
    if (i == s.size()) {
      for (int k = 0; k < 16; ++k) out[k] = 0;
      return true;
    }
  }
  while (i < s.size()) {
    size_t start = i;
    int value = 0;
    // Reads up to five digits so that the check below can see a group that is too long.
    while (i < s.size() && i - start < 5 && hexValue(s[i]) >= 0) {
      value = value * 16 + hexValue(s[i]);
      ++i;
    }
    size_t digits = i - start;
    if (digits == 0 || digits > 4) return false;
    if (i < s.size() && s[i] == '.') {
      // Dotted IPv4 tail: only as the last 32 bits.
      if (groups > 6 || (ellipsis < 0 && groups != 6)) return false;
      // Parses again from start, because the first number was just read as hex. After six groups
      // the tail fills bytes 12 to 15.
      if (!parseV4(s.substr(start), out + groups * 2)) return false;
      groups += 2;
      break;
    }
    out[groups * 2] = static_cast<uint8_t>(value >> 8);
    out[groups * 2 + 1] = static_cast<uint8_t>(value);
    ++groups;
    if (i == s.size()) break;
    if (s[i] != ':' || groups == 8) return false;
    ++i;
    if (i < s.size() && s[i] == ':') {
      if (ellipsis >= 0) return false;
      ellipsis = groups;
      ++i;
      if (i == s.size()) break;
    } else if (i == s.size()) {
      return false;  // trailing single colon
    }
  }
  if (ellipsis < 0) return groups == 8;
  if (groups >= 8) return false;  // "::" must stand for at least one group
  // Moves the groups written after "::" to the end and zeroes the gap. For "1::2", ellipsis is 1,
  // groups 2, tail 1 and shift 6: group 1 moves to 7, then groups 1 to 6 become zero.
  int tail = groups - ellipsis;
  int shift = 8 - groups;
  // Runs from the last group down, since source and destination can overlap.
  for (int g = ellipsis + tail - 1; g >= ellipsis; --g) {
    out[(g + shift) * 2] = out[g * 2];
    out[(g + shift) * 2 + 1] = out[g * 2 + 1];
  }
  for (int g = ellipsis; g < ellipsis + shift; ++g) out[g * 2] = out[g * 2 + 1] = 0;
  return true;
}

}  // namespace

bool IpAddress::isUnspecified() const {
  const uint8_t* quad = nullptr;
  if (mappedV4(*this, quad)) return quad[0] == 0 && quad[1] == 0 && quad[2] == 0 && quad[3] == 0;
  for (uint8_t b : bytes)
    if (b != 0) return false;
  return true;
}

bool IpAddress::isMulticast() const {
  const uint8_t* quad = nullptr;
  // The mask keeps the top four bits, which matches first bytes 224 to 239.
  if (mappedV4(*this, quad)) return (quad[0] & 0xf0) == 0xe0;
  return bytes[0] == 0xff;
}

std::optional<IpAddress> parseIpLiteral(std::string_view text) {
  IpAddress a;
  if (text.find(':') == std::string_view::npos) {
    a.v4 = true;
    if (!parseV4(text, a.bytes.data())) return std::nullopt;
    return a;
  }
  std::string_view addr = text;
  size_t percent = text.find('%');
  if (percent != std::string_view::npos) {
    addr = text.substr(0, percent);
    // A zone is split off only on this path: "fe80::1%eth0" gives "eth0", while a "%" with nothing
    // after it is refused.
    a.zone = std::string(text.substr(percent + 1));
    if (a.zone.empty()) return std::nullopt;
  }
  if (!parseV6(addr, a.bytes.data())) return std::nullopt;
  return a;
}

}  // namespace base
