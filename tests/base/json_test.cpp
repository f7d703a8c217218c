/*
 * Checks a JSON reader and the pieces of a writer. Parsing gives a tree that keeps object members
 * as they came; typed readers then copy a value into a variable or return an error naming the
 * field. The writing helpers append to a string, and their output is compared byte for byte.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/strings.h"

namespace base::json {
namespace {

// Duplicates and keys differing only in case all survive parsing, so choosing between them is left
// to whoever reads the members.
TEST(Json, KeepsMembersInOrderWithDuplicates) {
  auto v = parse(R"( {"a":1,"A":2,"a":3} )");
  ASSERT_TRUE(v) << v.error().message();
  ASSERT_EQ(v->members.size(), 3u);
  EXPECT_EQ(v->members[0].key, "a");
  EXPECT_EQ(v->members[1].key, "A");
  EXPECT_EQ(v->members[2].value.intValue, 3);
}

// Matching ignores case, including two non-ASCII letters that fold to ASCII ones. Those take more
// bytes than the letters they match, so equal names can differ in byte length.
TEST(Json, NameFolding) {
  struct Case {
    const char* key;
    const char* name;
    bool match;
  } cases[] = {
      {"hotkeyUp", "hotkeyUp", true},
      {"HOTKEYUP", "hotkeyUp", true},
      {"hot\xE2\x84\xAA"
       "eyUp",
       "hotkeyUp", true},           // KELVIN SIGN folds to k
      {"m\xC5\xBFg", "msg", true},  // LONG S folds to s
      {"hotkey_up", "hotkeyUp", false},
      {"hotkeyUpX", "hotkeyUp", false},
      {"hotkeyU", "hotkeyUp", false},
      {"", "msg", false},
  };
  for (const auto& c : cases) EXPECT_EQ(nameMatches(c.key, c.name), c.match) << c.key;
}

// Bad input inside a string is repaired rather than refused. The truncated sequence has two bytes
// and gives two replacement characters, while a valid surrogate pair joins into one code point.
TEST(Json, InvalidUtf8AndLoneSurrogatesBecomeReplacement) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  } cases[] = {
      {"stray byte",
       "\"a\xff"
       "b\"",
       "a\xEF\xBF\xBD"
       "b"},
      {"truncated sequence", "\"\xE4\xB8\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"lone high escape", R"("\ud800x")", "\xEF\xBF\xBDx"},
      {"lone low escape", R"("\udc00")", "\xEF\xBF\xBD"},
      {"pair kept", R"("\ud83d\udda5")", "\xF0\x9F\x96\xA5"},
      {"escaped quote then bad byte", "\"\\\"\xff\"", "\"\xEF\xBF\xBD"},
      {"valid text unchanged", "\"内置\"", "内置"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.in);
    ASSERT_TRUE(v) << c.name << ": " << v.error().message();
    EXPECT_EQ(v->text, c.want) << c.name;
  }
  // Outside strings a bad byte stays a syntax error.
  EXPECT_FALSE(parse("{\"a\":1\xff}"));
}

TEST(Json, Numbers) {
  int64_t i = 0;
  double d = 0;
  EXPECT_TRUE(readInt(*parse("-9223372036854775808"), "f", i).ok());
  EXPECT_EQ(i, std::numeric_limits<int64_t>::min());
  // One above the largest int64_t must be an error, not wrap or be rounded.
  EXPECT_FALSE(readInt(*parse("9223372036854775808"), "f", i).ok());
  // A fraction or an exponent rules out an integer, even where the value is whole.
  EXPECT_FALSE(readInt(*parse("1.0"), "f", i).ok());
  EXPECT_FALSE(readInt(*parse("1e3"), "f", i).ok());
  EXPECT_TRUE(readDouble(*parse("5"), "f", d).ok());
  EXPECT_EQ(d, 5);
  EXPECT_TRUE(readDouble(*parse("null"), "f", d).ok());
  EXPECT_EQ(d, 5);               // null leaves the value
  EXPECT_FALSE(parse("1e400"));  // no infinities
  auto e = readInt(*parse("\"7\""), "volume", i);
  EXPECT_EQ(e.message(), "json: cannot unmarshal string into volume of type int64");
}

// The limit is inclusive: kMaxDepth open brackets parse, and one more fails.
TEST(Json, RefusesDeepNesting) {
  std::string deep(kMaxDepth + 1, '[');
  deep += std::string(kMaxDepth + 1, ']');
  EXPECT_FALSE(parse(deep));
  std::string fine(kMaxDepth, '[');
  fine += std::string(kMaxDepth, ']');
  EXPECT_TRUE(parse(fine));
}

// The characters <, > and & and the two Unicode line separators are escaped although JSON does not
// require it. Other non-ASCII text stays as it is, and an invalid byte becomes an escaped
// replacement character.
TEST(Json, WritesStringsAsGoDoes) {
  struct Case {
    const char* name;
    std::string in;
    const char* want;
  } cases[] = {
      {"plain", "Ctrl+Alt+Up", R"("Ctrl+Alt+Up")"},
      {"html", "<a>&", R"("\u003ca\u003e\u0026")"},
      {"separators", "\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"controls", std::string("\n\r\t\b\f\x01\x1f", 7), R"("\n\r\t\b\f\u0001\u001f")"},
      {"quote and backslash", "\"\\", R"("\"\\")"},
      {"non-ASCII kept", "日间", "\"日间\""},
      {"invalid UTF-8", "a\xff", R"("a\ufffd")"},
      {"DEL kept", "\x7f", "\"\x7f\""},
  };
  for (const auto& c : cases) {
    std::string out;
    appendString(out, c.in);
    EXPECT_EQ(out, c.want) << c.name;
  }
}

// Plain digits are used from 1e-6 up to but not including 1e21, with an exponent outside that
// range. Exponents carry a plus sign but no padding zeros.
TEST(Json, WritesShortestNumbers) {
  struct Case {
    double in;
    const char* want;
  } cases[] = {
      {5, "5"},        {0.5, "0.5"},
      {100, "100"},    {-3, "-3"},
      {0.1, "0.1"},    {1e20, "100000000000000000000"},
      {1e21, "1e+21"}, {1e-6, "0.000001"},
      {1e-7, "1e-7"},  {123456.789, "123456.789"},
      {0, "0"},        {2.5e-10, "2.5e-10"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_TRUE(appendNumber(out, c.in).ok());
    EXPECT_EQ(out, c.want) << c.in;
  }
  std::string out;
  // JSON has no spelling for NaN or infinity, so these return an error.
  EXPECT_EQ(appendNumber(out, std::nan("")).message(), "json: unsupported value: NaN");
  EXPECT_FALSE(appendNumber(out, INFINITY).ok());
}

}  // namespace
}  // namespace base::json
