// Literal IP addresses. Only text that is already an address parses, so a
// caller that insists on one can never trigger a name lookup.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

struct IpAddress {
  bool v4 = false;
  // IPv4 in the first four bytes; IPv6 in all sixteen.
  std::array<uint8_t, 16> bytes{};
  // IPv6 only: the text after '%', never empty when present.
  std::string zone;

  // 0.0.0.0 or :: (also ::ffff:0.0.0.0).
  bool isUnspecified() const;
  // 224.0.0.0/4 or ff00::/8 (also their IPv4-mapped form).
  bool isMulticast() const;
};

// IPv4 in dotted decimal (four parts 0-255, no leading zeros), or IPv6 text
// with an optional "%zone" (an embedded dotted IPv4 tail is allowed). No
// blanks, brackets or ports.
std::optional<IpAddress> parseIpLiteral(std::string_view text);

}  // namespace base
