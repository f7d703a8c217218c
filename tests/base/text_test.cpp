/*
 * Covers the UTF-8 and UTF-16 conversions, the byte-addressed Record, and the trimSpace and
 * sprintf helpers. Invalid UTF-8 is checked by a round trip through UTF-16, so both directions
 * take part in each expected string.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include "base/record.h"
#include "base/strings.h"

namespace base {
namespace {

TEST(Text, RoundTripsEveryPlane) {
  const std::string samples[] = {"", "Monitor", "内置", "Dell U2720Q — ×", "emoji \xF0\x9F\x96\xA5"};
  for (const auto& s : samples) {
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(s)), s) << s;
  }
  EXPECT_EQ(utf8ToUtf16("\xF0\x9F\x96\xA5"), std::u16string(u"\U0001F5A5"));
}

TEST(Text, InvalidInputBecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  } cases[] = {
      {"lone continuation", "a\x80z", "a\xEF\xBF\xBDz"},
      {"truncated three-byte", "\xE4\xB8", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"encoded surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  // The table expects one U+FFFD (EF BF BD) for each bad byte, not one for each broken sequence:
  // ED A0 80 gives three.
  for (const auto& c : cases) {
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(c.in)), c.want) << c.name;
    EXPECT_FALSE(validUtf8(c.in)) << c.name;
  }
  // A U+FFFD already in the input is valid text, so finding one after a conversion does not prove
  // the input was bad.
  EXPECT_TRUE(validUtf8("ok \xEF\xBF\xBD 内置"));
  std::u16string loneHigh = u"x";
  loneHigh += static_cast<char16_t>(0xD800);
  EXPECT_EQ(utf16ToUtf8(loneHigh), "x\xEF\xBF\xBD");
}

TEST(Record, ReadsLittleEndianFieldsAndBoundedText) {
  Record r(16);
  r.setU32(0, 0x11223344);
  r.setU16(4, 0xBEEF);
  EXPECT_EQ(r.data()[0], 0x44);
  EXPECT_EQ(r.u32(0), 0x11223344u);
  EXPECT_EQ(r.u16(4), 0xBEEF);
  r.setI32(0, -2);
  EXPECT_EQ(r.i32(0), -2);

  // Text is cut to leave room for the terminating zero and read up to it.
  Record t(12);
  t.setText(2, 4, "ABCDEFG");
  EXPECT_EQ(t.text(2, 4), "ABC");
  // The field starts at byte 2 and has 4 units of 2 bytes, so its last unit sits at 2 + 3 * 2 = 8
  // and holds the terminating zero.
  EXPECT_EQ(t.u16(8), 0);
  // An array without any zero is read to its end.
  for (int i = 0; i < 4; ++i) t.setU16(2 + 2 * i, 'x');
  EXPECT_EQ(t.text(2, 4), "xxxx");
}

TEST(Strings, TrimAndFormat) {
  EXPECT_EQ(trimSpace("  \t a b \r\n"), "a b");
  EXPECT_EQ(sprintf("VCP 0x%02X %s", 0x1a, "gain"), "VCP 0x1A gain");
  std::string longText(1000, 'x');
  EXPECT_EQ(sprintf("%s!", longText.c_str()).size(), 1001u);
}

}  // namespace
}  // namespace base
