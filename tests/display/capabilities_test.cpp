/*
 * Pins down how parseCapabilities turns a monitor's capability string into a map from VCP code to
 * its listed values, first on small strings and then on the shared samples. Codes and values are
 * pairs of hex digits, spaced or packed, and a parenthesized list belongs to the code before it.
 * Malformed or cut-off text gives a partial map instead of an error. The names from inputName and
 * its fallback come last.
 */
#include <gtest/gtest.h>

#include "display/ddc.h"
#include "support/capabilities_fixtures.h"

namespace display {
namespace {

using Values = std::vector<int64_t>;

TEST(ParseCapabilities, CodesAndValueLists) {
  struct Case {
    const char* name;
    std::string_view text;
    VCPCapabilities want;
  };
  // Tokens are read two characters at a time and a pair that is not hex is skipped. In "10\t12"
  // the pairs are 10, then a tab with 1, then a lone 2, so only 0x10 is kept. A token counts only
  // once a space or parenthesis ends it, which is why "(vcp(10 12" loses its 12.
  const Case cases[] = {
      {"spaced lists; text after the section ignored",
       "(prot(monitor)vcp(10 12 60(11 12 0F) D6(01 04))mccs_ver(2.1)vcp2(20))",
       {{0x10, {}}, {0x12, {}}, {0x60, {0x11, 0x12, 0x0F}}, {0xD6, {0x01, 0x04}}}},
      {"upper-case name, packed codes and values",
       "(VCP(1012 60(11120F) D6(01 04)))",
       {{0x10, {}}, {0x12, {}}, {0x60, {0x11, 0x12, 0x0F}}, {0xD6, {0x01, 0x04}}}},
      {"mixed-case name", "(Vcp(10))", {{0x10, {}}}},
      {"odd token keeps its first pair", "(vcp(10F))", {{0x10, {}}}},
      {"non-hex first pair is skipped", "(vcp(zz10))", {{0x10, {}}}},
      {"non-hex pair in a list skipped", "(vcp(60(11 x1 0F)))", {{0x60, {0x11, 0x0F}}}},
      {"signs and prefixes are not hex", "(vcp(+1 0x10))", {{0x10, {}}}},
      {"value list before any code is dropped", "(vcp((01 02) 10 12))", {{0x10, {}}, {0x12, {}}}},
      {"code listed again keeps its last listing", "(vcp(60(11 12) 10 60(0F)))", {{0x10, {}}, {0x60, {0x0F}}}},
      {"values nested deeper still count",
       "(vcp(14(01 05(02 03)) 16))",
       {{0x14, {0x01, 0x05, 0x02, 0x03}}, {0x16, {}}}},
      {"tabs and line breaks are part of a token", "(vcp(10\t12 60\n(11)))", {{0x10, {}}, {0x60, {0x11}}}},
      {"cut off: flushed parts kept, partial token lost", "(vcp(10 60(11 1", {{0x10, {}}, {0x60, {0x11}}}},
      {"cut off in a code token", "(vcp(10 12", {{0x10, {}}}},
      {"empty section", "(vcp())", {}},
      {"no section", "(prot(monitor)type(LCD)cmds(01 02))", {}},
      {"section name without parenthesis", "vcp 10 12", {}},
      {"empty string", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseCapabilities(c.text), c.want) << c.name;
  }
}

TEST(ParseCapabilities, RealMonitorStrings) {
  struct Case {
    const char* name;
    std::string_view text;
    size_t codes;
    // Values keep their order and are not sorted: the dock expects 1B ahead of 0F and 11.
    Values inputs;
  };
  const Case cases[] = {
      {"office", support::kCapsOffice27, 31, {0x0F, 0x11, 0x12}},
      {"packed gaming", support::kCapsPackedGaming, 25, {0x0F, 0x11, 0x12}},
      {"usb-c dock", support::kCapsDockUSBC, 26, {0x1B, 0x0F, 0x11}},
      {"no inputs", support::kCapsNoInputs, 3, {}},
      {"truncated", support::kCapsTruncated, 4, {0x01, 0x03}},
      {"without vcp", support::kCapsWithoutVCP, 0, {}},
  };
  for (const Case& c : cases) {
    VCPCapabilities caps = parseCapabilities(c.text);
    EXPECT_EQ(caps.size(), c.codes) << c.name;
    auto it = caps.find(0x60);
    // A missing 0x60 and a 0x60 without a list compare alike here, so an empty expectation covers
    // both.
    EXPECT_EQ(it == caps.end() ? Values{} : it->second, c.inputs) << c.name;
  }
  // The nested group inside 14's list belongs to 14.
  EXPECT_EQ(parseCapabilities(support::kCapsDockUSBC).at(0x14), (Values{0x01, 0x05, 0x06, 0x08, 0x0B, 0x01, 0x02}));
  EXPECT_EQ(parseCapabilities(support::kCapsPackedGaming).at(0xCC), (Values{0x02, 0x03, 0x04, 0x05, 0x06, 0x0A}));
}

TEST(InputName, TableAndFallback) {
  struct Case {
    int64_t value;
    const char* want;
  };
  constexpr Case kCases[] = {
      {0x01, "VGA"},     {0x03, "DVI"},       {0x04, "DVI 2"}, {0x0F, "DP"},     {0x10, "DP 2"},    {0x11, "HDMI 1"},
      {0x12, "HDMI 2"},  {0x13, "HDMI 3"},    {0x19, "USB-C"}, {0x1B, "USB-C"},  {0x1C, "USB-C 2"}, {0x02, "输入 02"},
      {0x05, "输入 05"}, {0x1AB, "输入 1AB"}, {0, "输入 00"},  {-5, "输入 -05"},
  };
  // Values without a name show as upper-case hex of at least two digits, with a sign ahead of the
  // padding: 5 gives 05, 0x1AB gives 1AB and -5 gives -05.
  for (const Case& c : kCases) EXPECT_EQ(inputName(c.value), c.want) << c.value;
}

}  // namespace
}  // namespace display
