/*
 * Runs quoteEscaped over a table of inputs and compares the whole quoted result, printing the case
 * name on a mismatch.
 */
#include "base/strings.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(QuoteEscaped, EscapesWhatDoesNotPrint) {
  struct Case {
    const char* name;
    // A std::string rather than a const char*, because the "other controls" input starts with a
    // zero byte and is built with its length of 3; as a C string it would read as empty.
    std::string in;
    const char* want;
  } cases[] = {
      {"empty", "", R"("")"},
      {"plain", "Xiaomi TV", R"("Xiaomi TV")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"named controls", "\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"other controls", std::string("\x00\x1b\x7f", 3), R"("\x00\x1b\x7f")"},
      {"printable non-ASCII", "客厅电视 é", "\"客厅电视 é\""},
      {"invalid byte", "a\xff", R"("a\xff")"},
      {"C1 control", "\xC2\x85", R"("\u0085")"},
      {"no-break space", "\xC2\xA0", R"("\u00a0")"},
      {"zero width space", "\xE2\x80\x8B", R"("\u200b")"},
      {"byte order mark", "\xEF\xBB\xBF", R"("\ufeff")"},
      {"private use, plane 15", "\xF3\xB0\x80\x80", R"("\U000f0000")"},
      {"emoji", "\xF0\x9F\x93\xBA", "\"\xF0\x9F\x93\xBA\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteEscaped(c.in), c.want) << c.name;
}

}  // namespace
}  // namespace base
