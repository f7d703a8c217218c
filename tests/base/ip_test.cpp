/*
 * Checks parsing of IPv4 and IPv6 literals into bytes, an optional zone and a flag for the family,
 * with no name lookup: host names are refused. One table fixes which spellings pass, and the other
 * tests look at the stored bytes and at the address classes worked out from them.
 */
#include "base/ip.h"

#include <gtest/gtest.h>

namespace base {
namespace {

// Leading zeros are refused in IPv4 parts. A double colon may appear once and must replace at
// least one group, so seven groups may be followed by it but eight may not. A dotted tail counts
// as two groups: six before it make eight, seven are too many. A zone needs an IPv6 address and at
// least one character.
TEST(IpLiteral, AcceptsAndRefuses) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"192.168.1.20", true},
      {"0.0.0.0", true},
      {"255.255.255.255", true},
      {"192.168.001.020", false},
      {"01.2.3.4", false},
      {"1.2.3", false},
      {"1.2.3.4.5", false},
      {"1.2.3.256", false},
      {"1..2.3", false},
      {"1.2.3.4 ", false},
      {" 1.2.3.4", false},
      {"1.2.3.4%eth0", false},
      {"tv.local", false},
      {"", false},
      {"::", true},
      {"::1", true},
      {"fe80::5", true},
      {"FE80::A:b", true},
      {"1:2:3:4:5:6:7:8", true},
      {"1:2:3:4:5:6:7::", true},
      {"1::8", true},
      {"::ffff:1.2.3.4", true},
      {"1:2:3:4:5:6:1.2.3.4", true},
      {"fe80::5%eth0", true},
      {"fe80::5%3", true},
      {"fe80::5%", false},
      {"1:2:3:4:5:6:7:8:9", false},
      {"1:2:3:4:5:6:7:8::", false},
      {"1:2:3:4::5:6:7:8", false},
      {"1::2::3", false},
      {":1", false},
      {"1:", false},
      {":::", false},
      {"12345::", false},
      {"[::1]", false},
      {"::1.2.3", false},
      {"::ffff:01.2.3.4", false},
      {"1:2:3:4:5:6:7:1.2.3.4", false},
      {"g::1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parseIpLiteral(c.text).has_value(), c.ok) << c.text;
}

TEST(IpLiteral, Bytes) {
  auto v6 = parseIpLiteral("fe80::5%eth0");
  ASSERT_TRUE(v6);
  EXPECT_FALSE(v6->v4);
  EXPECT_EQ(v6->zone, "eth0");
  std::array<uint8_t, 16> want{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5};
  EXPECT_EQ(v6->bytes, want);

  // The mapped form keeps all 16 bytes, with the IPv4 part in the last four.
  auto mapped = parseIpLiteral("::ffff:10.1.2.3");
  ASSERT_TRUE(mapped);
  std::array<uint8_t, 16> wantMapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 1, 2, 3};
  EXPECT_EQ(mapped->bytes, wantMapped);

  auto v4 = parseIpLiteral("10.1.2.3");
  ASSERT_TRUE(v4);
  EXPECT_TRUE(v4->v4);
  // A plain IPv4 address sits in the first four bytes instead.
  EXPECT_EQ(v4->bytes[0], 10);
  EXPECT_EQ(v4->bytes[3], 3);
}

TEST(IpLiteral, Classes) {
  struct Case {
    const char* text;
    bool unspecified, multicast;
  } cases[] = {
      {"0.0.0.0", true, false},          {"::", true, false},
      {"::ffff:0.0.0.0", true, false},   {"224.0.0.1", false, true},
      {"239.255.255.250", false, true},  {"::ffff:224.0.0.1", false, true},
      {"ff02::1", false, true},          {"127.0.0.1", false, false},
      {"255.255.255.255", false, false}, {"::1", false, false},
      {"0.0.0.1", false, false},         {"223.255.255.255", false, false},
  };
  for (const auto& c : cases) {
    auto ip = parseIpLiteral(c.text);
    ASSERT_TRUE(ip) << c.text;
    EXPECT_EQ(ip->isUnspecified(), c.unspecified) << c.text;
    EXPECT_EQ(ip->isMulticast(), c.multicast) << c.text;
  }
}

}  // namespace
}  // namespace base
