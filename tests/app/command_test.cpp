// The value options as the command line spells them, and the answer a
// running instance sends back.
#include "app/shell/command.h"

#include <gtest/gtest.h>

#include "app/shell/options.h"

namespace app {
namespace {

// The command is copied out of the options whatever the parse outcome was, so ok has to be checked
// before its steps are relied on.
struct Parsed {
  bool ok = false;
  std::string error;
  Command command;
};

// Each call builds its own Options and FlagSet, so steps gathered for one case cannot leak into
// the next. The options must be registered before parse runs, because parsing fills o through the
// registered flags.
Parsed parse(const std::vector<std::string>& args) {
  Options o;
  base::FlagSet flags("vexo");
  registerOptions(flags, o);
  base::FlagSet::Parsed p = flags.parse(args);
  // Any outcome other than kOk is reduced to ok == false; the error text is what tells the causes
  // apart.
  return {p.outcome == base::FlagSet::Outcome::kOk, p.error, o.command};
}

using S = Setting;

struct GoodCase {
  std::vector<std::string> args;
  std::vector<Step> steps;
};

// The sign alone decides between setting and adjusting: "60" gives value 60 with relative left
// false, "+10" gives 10 with relative true, and "-5" keeps its sign as -5 with relative true. An
// input given as a name travels as text in .name, while a hexadecimal one is already a number, so
// "0x11" becomes value 0x11 with no name.
TEST(CommandGrammar, AcceptedValues) {
  const GoodCase cases[] = {
      // absolute, both ends of the range, both spellings of an option
      {{"--brightness", "60"}, {{S::kBrightnessLevel, 60}}},
      {{"-brightness=0"}, {{S::kBrightnessLevel, 0}}},
      {{"--contrast", "100"}, {{S::kContrastLevel, 100}}},
      {{"--volume=35"}, {{S::kVolumeLevel, 35}}},
      // relative: a minus value is the next argument, not an option
      {{"--brightness", "+10"}, {{S::kBrightnessLevel, 10, true}}},
      {{"--volume", "-5"}, {{S::kVolumeLevel, -5, true}}},
      {{"--contrast=-100"}, {{S::kContrastLevel, -100, true}}},
      {{"--dim", "20"}, {{S::kDim, 20}}},
      {{"--dim", "100"}, {{S::kDim, 100}}},
      {{"--warmth", "0"}, {{S::kWarmth, 0}}},
      // inputs by the panel's name (any letter case) or by VCP value
      {{"--input", "HDMI 1"}, {{.setting = S::kInputSource, .name = "HDMI 1"}}},
      {{"--input", "usb-c"}, {{.setting = S::kInputSource, .name = "usb-c"}}},
      {{"--input", "输入 05"}, {{.setting = S::kInputSource, .name = "输入 05"}}},
      {{"--input", "0x11"}, {{S::kInputSource, 0x11}}},
      {{"--input", "0X0f"}, {{S::kInputSource, 0x0F}}},
      // scenes by name and by alias
      {{"--scene", "日间"}, {{S::kScene, 0}}},
      {{"--scene", "reading"}, {{S::kScene, 1}}},
      {{"--scene", "Movie"}, {{S::kScene, 2}}},
      {{"--scene", "night"}, {{S::kScene, 3}}},
      {{"--scene", "夜间"}, {{S::kScene, 3}}},
      // several, kept in the order given, repeats too
      {{"--scene", "day", "--brightness", "+5", "--input", "DP", "--brightness", "40"},
       {{S::kScene, 0},
        {S::kBrightnessLevel, 5, true},
        {.setting = S::kInputSource, .name = "DP"},
        {S::kBrightnessLevel, 40}}},
  };
  for (const GoodCase& c : cases) {
    Parsed p = parse(c.args);
    // ASSERT ends the whole test at the first refused case, since its steps would mean nothing.
    // The size check guards the message for cases written as one argument, such as "--volume=35",
    // which have no args[1].
    ASSERT_TRUE(p.ok) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "") << ": " << p.error;
    // Whole vectors are compared, so a missing, extra or reordered step fails as surely as a wrong
    // value.
    EXPECT_EQ(p.command.steps, c.steps) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
  }
}

// The error is only a fragment that must occur somewhere in the message, which lets one text serve
// many refused values.
struct BadCase {
  std::vector<std::string> args;
  const char* error;
};

TEST(CommandGrammar, RefusedValuesSayWhatIsAccepted) {
  // Brightness, contrast and volume share this text because they take both absolute and relative
  // values. Dim and warmth take no sign, so "+5" for --dim is refused with a text that names only
  // a range. A relative amount is bounded too: "+101" and "-150" are refused before any current
  // level is known.
  const char* kPercent = "a whole number from 0 to 100, or +N / -N";
  const BadCase cases[] = {
      {{"--brightness", "150"}, kPercent},
      {{"--brightness", "101"}, kPercent},
      {{"--brightness", "+101"}, kPercent},
      {{"--volume", "-150"}, kPercent},
      {{"--contrast", "60.5"}, kPercent},
      {{"--brightness", ""}, kPercent},
      {{"--brightness", "+"}, kPercent},
      {{"--brightness", " 60"}, kPercent},
      {{"--brightness", "0060"}, kPercent},
      {{"--brightness", "99999999999999999999"}, kPercent},
      {{"--dim", "19"}, "a whole number from 20 to 100"},
      {{"--dim", "+5"}, "a whole number from 20 to 100"},
      {{"--warmth", "101"}, "a whole number from 0 to 100"},
      {{"--input", "HDMI 9"}, "not an input"},
      {{"--input", "0x"}, "not an input"},
      {{"--input", "0x123"}, "not an input"},
      {{"--input", "17"}, "not an input"},
      {{"--scene", "dusk"}, "not a scene"},
      {{"--scene", ""}, "not a scene"},
      // one bad value refuses the whole command, wherever it stands
      {{"--brightness", "40", "--warmth", "-1"}, "a whole number from 0 to 100"},
      {{"--brightness"}, "flag needs an argument: -brightness"},
      {{"--brightnes", "40"}, "flag provided but not defined: -brightnes"},
  };
  for (const BadCase& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_FALSE(p.ok) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_NE(p.error.find(c.error), std::string::npos) << p.error;
  }
  // One message is pinned in full: the value in quotes, the flag with a single dash although it
  // was typed with two, then what is accepted.
  EXPECT_EQ(parse({"--brightness", "150"}).error,
            "invalid value \"150\" for flag -brightness: a whole number from 0 to 100, or +N / -N");
}

TEST(CommandGrammar, MonitorAndGetAndTheOldOptionsAlone) {
  Parsed p = parse({"--monitor", "2", "--get"});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.command.monitor, "2");
  EXPECT_TRUE(p.command.get);
  EXPECT_TRUE(p.command.steps.empty());
  // A command can have no steps and still not be empty: here it holds only the monitor and the get
  // request.
  EXPECT_FALSE(p.command.empty());
  // The old options make no command: they take the paths they always took.
  EXPECT_TRUE(parse({"--show", "--smoke", "2s"}).command.empty());
  EXPECT_TRUE(parse({"--probe"}).command.empty());
}

// Each --monitor takes the options after it; those before the first one
// are the first one's.
TEST(CommandGrammar, EachMonitorTakesTheOptionsThatFollowIt) {
  // The line splits into three targets. "--dim 50" comes before any --monitor, so it joins monitor
  // "1" ahead of "--brightness 30"; "all" gets the contrast step; "device:x" gets none but must
  // still appear in the list.
  Parsed p = parse({"--dim", "50", "--monitor", "1", "--brightness", "30", "--monitor", "all", "--contrast", "+5",
                    "--monitor", "device:x", "--get"});
  ASSERT_TRUE(p.ok) << p.error;
  const Step dim{.setting = S::kDim, .value = 50};
  const Step brightness{.setting = S::kBrightnessLevel, .value = 30};
  const Step contrast{.setting = S::kContrastLevel, .value = 5, .relative = true};
  EXPECT_EQ(p.command.targets(), (std::vector<Target>{{.monitor = "1", .steps = {dim, brightness}},
                                                      {.monitor = "all", .steps = {contrast}},
                                                      {.monitor = "device:x", .steps = {}}}));
  EXPECT_TRUE(p.command.get);
  // The target "device:x" has no steps, yet nothing counts as missing, because --get gives it
  // something to do.
  EXPECT_FALSE(p.command.missingSteps());
  // Without --get every monitor named needs an option of its own.
  Parsed bare = parse({"--monitor", "1", "--brightness", "30", "--monitor", "2"});
  ASSERT_TRUE(bare.ok) << bare.error;
  // Parsing succeeds here; the lack of an option for monitor "2" shows up only through
  // missingSteps, so callers have to ask for it separately.
  EXPECT_TRUE(bare.command.missingSteps());
  EXPECT_FALSE(parse({"--monitor", "1", "--brightness", "30"}).command.missingSteps());
}

TEST(CommandAnswer, RoundTripsAndRefusesWhatIsMalformed) {
  const Answer answers[] = {
      {0, "brightness=60\n", ""}, {1, "", "brightness: display: no DDC/CI answer\n"}, {2, "", ""}};
  for (const Answer& a : answers) {
    base::Result<Answer> back = decodeAnswer(encodeAnswer(a));
    // The result is checked before it is dereferenced below; a failed decode holds no Answer to
    // compare.
    ASSERT_TRUE(back) << a.out << a.err;
    EXPECT_EQ(*back, a);
  }
  using namespace std::string_literals;
  // The s suffix keeps the literal's full length, where a plain C string would end at its first
  // NUL. The entries are, in order: nothing at all, a code with no separator, a single separator,
  // the codes 3, 10 and -1 in an otherwise complete answer, one separator too many, and an empty
  // code.
  const std::string malformed[] = {""s, "0"s, "0\0out"s, "3\0\0"s, "10\0\0"s, "-1\0\0"s, "0\0a\0b\0c"s, "\0\0"s};
  for (const std::string& m : malformed) EXPECT_FALSE(decodeAnswer(m)) << m.size();
}

}  // namespace
}  // namespace app
