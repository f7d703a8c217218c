/*
 * Checks command line options and the duration syntax one of them uses. The caller registers
 * variables by pointer with a default and a help text, then parses the arguments: values land in
 * those variables, and the outcome, the error text and the leftover arguments come back in the
 * result. The tables cover accepted forms, refused forms and help, and then durations on their
 * own, with exact error texts.
 */
#include "base/flags.h"

#include <gtest/gtest.h>

#include "base/duration.h"

namespace base {
namespace {

using std::chrono::nanoseconds;
using namespace std::chrono_literals;

struct Values {
  bool show = false;
  std::string report;
  nanoseconds smoke{0};
};

// The flag set lives only for this call, but it writes through pointers into v, so the caller
// reads the parsed values there.
FlagSet::Parsed parse(Values& v, std::vector<std::string> args) {
  FlagSet flags("vexo");
  flags.addBool(&v.show, "show", false, "Open");
  flags.addString(&v.report, "report", "", "Save");
  flags.addDuration(&v.smoke, "smoke", 0ns, "Quit");
  return flags.parse(args);
}

TEST(FlagSet, AcceptedForms) {
  // One or two dashes mean the same. A value splits at the first equals sign, so -report=a=b gives
  // "a=b". A string option takes the next argument whatever it looks like, even --show, while a
  // bool takes a value only after an equals sign, so in "--show false" the second word is left
  // over. Parsing stops at the first non-option, which stays in rest, or at a double dash, which
  // does not.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool show;
    std::string report;
    nanoseconds smoke;
    std::vector<std::string> rest;
  } cases[] = {
      {"nothing", {}, false, "", 0ns, {}},
      {"one dash bool", {"-show"}, true, "", 0ns, {}},
      {"two dash bool", {"--show"}, true, "", 0ns, {}},
      {"bool =false", {"--show=false"}, false, "", 0ns, {}},
      {"bool =true", {"-show=true"}, true, "", 0ns, {}},
      {"string next arg", {"--report", "out.txt"}, false, "out.txt", 0ns, {}},
      {"string =value", {"-report=a=b"}, false, "a=b", 0ns, {}},
      {"string value looking like an option", {"--report", "--show"}, false, "--show", 0ns, {}},
      {"empty string value", {"--report="}, false, "", 0ns, {}},
      {"duration", {"--smoke", "1m30s"}, false, "", 90s, {}},
      {"bare zero", {"--smoke=0"}, false, "", 0ns, {}},
      {"stops at first non-option", {"-show", "file", "--report", "x"}, true, "", 0ns, {"file", "--report", "x"}},
      {"bool does not eat the next argument", {"--show", "false"}, true, "", 0ns, {"false"}},
      {"double dash ends options", {"--", "--show"}, false, "", 0ns, {"--show"}},
      {"lone dash is an argument", {"-", "--show"}, false, "", 0ns, {"-", "--show"}},
  };
  for (const Case& c : cases) {
    // Fresh values for each row, so an option set by one row cannot leak into the next.
    Values v;
    FlagSet::Parsed p = parse(v, c.args);
    EXPECT_EQ(p.outcome, FlagSet::Outcome::kOk) << c.name << ": " << p.error;
    EXPECT_EQ(v.show, c.show) << c.name;
    EXPECT_EQ(v.report, c.report) << c.name;
    EXPECT_EQ(v.smoke, c.smoke) << c.name;
    EXPECT_EQ(p.rest, c.rest) << c.name;
  }
}

TEST(FlagSet, RefusedFormsAndHelp) {
  // Error texts name the option with one dash however it was typed. Asking for help is an outcome
  // of its own with no error text, even after valid options.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    FlagSet::Outcome outcome;
    std::string error;
  } cases[] = {
      {"undefined", {"--bogus"}, FlagSet::Outcome::kError, "flag provided but not defined: -bogus"},
      {"missing value", {"--report"}, FlagSet::Outcome::kError, "flag needs an argument: -report"},
      {"bad bool", {"--show=yes"}, FlagSet::Outcome::kError, "invalid boolean value \"yes\" for -show: parse error"},
      {"bad duration", {"--smoke", "5"}, FlagSet::Outcome::kError, "invalid value \"5\" for flag -smoke: parse error"},
      {"three dashes", {"---show"}, FlagSet::Outcome::kError, "bad flag syntax: ---show"},
      {"no name", {"-=x"}, FlagSet::Outcome::kError, "bad flag syntax: -=x"},
      {"-h", {"-h"}, FlagSet::Outcome::kHelp, ""},
      {"--help after options", {"--show", "--help"}, FlagSet::Outcome::kHelp, ""},
  };
  for (const Case& c : cases) {
    Values v;
    FlagSet::Parsed p = parse(v, c.args);
    EXPECT_EQ(p.outcome, c.outcome) << c.name;
    EXPECT_EQ(p.error, c.error) << c.name;
  }
}

TEST(FlagSet, UsageListsEveryOptionWithTypeAndHelp) {
  Values v;
  FlagSet flags("vexo");
  flags.addBool(&v.show, "show", false, "Open the tray panel");
  flags.addDuration(&v.smoke, "smoke", 0ns, "Quit automatically");
  // Options appear in the order they were added. A duration shows its type after the name, and a
  // bool shows none.
  EXPECT_EQ(flags.usage(),
            "Usage of vexo:\n  -show\n    \tOpen the tray panel\n  -smoke duration\n    \tQuit automatically\n");
}

// A number needs a unit, and 0 is the only bare number accepted. Parts add up, so 1m30s is 90
// seconds, and a digit is needed on just one side of the point. The escaped bytes in one row are
// the UTF-8 micro sign, which means the same as u.
TEST(ParseDuration, Syntax) {
  struct Case {
    const char* text;
    nanoseconds want;
  } ok[] = {
      {"0", 0ns},
      {"5s", 5s},
      {"1m30s", 90s},
      {"1h", 1h},
      {"250ms", 250ms},
      {"10us", 10us},
      {"10\xC2\xB5s", 10us},
      {"7ns", 7ns},
      {"1.5h", 90min},
      {".5s", 500ms},
      {"1.s", 1s},
      {"-2s", -2s},
      {"+3m", 3min},
      {"1h2m3s4ms5us6ns", 1h + 2min + 3s + 4ms + 5us + 6ns},
      {"0.000000001s", 1ns},
      {"2562047h", 2562047h},
  };
  for (const Case& c : ok) {
    auto d = parseDuration(c.text);
    ASSERT_TRUE(d) << c.text << ": " << d.error().message();
    EXPECT_EQ(*d, c.want) << c.text;
  }
  // The total must fit in a signed 64-bit count of nanoseconds, which ends a little above 2562047
  // hours: that value passes above and 3000000h fails here. In "1m 30s" the unit runs up to the
  // next digit, so the space becomes part of it and "m " is unknown.
  struct Bad {
    const char* text;
    const char* error;
  } bad[] = {
      {"", "time: invalid duration \"\""},
      {"5", "time: missing unit in duration \"5\""},
      {"1x", "time: unknown unit \"x\" in duration \"1x\""},
      {"s", "time: invalid duration \"s\""},
      {".s", "time: invalid duration \".s\""},
      {"-", "time: invalid duration \"-\""},
      {"1m 30s", "time: unknown unit \"m \" in duration \"1m 30s\""},
      {"9999999999999h", "time: invalid duration \"9999999999999h\""},
      {"3000000h", "time: invalid duration \"3000000h\""},
  };
  for (const Bad& c : bad) {
    auto d = parseDuration(c.text);
    ASSERT_FALSE(d) << c.text;
    EXPECT_EQ(d.error().message(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace base
