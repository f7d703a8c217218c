/*
 * Checks how shortcut text becomes a set of modifier bits plus a Windows virtual-key code, and
 * what is said when it cannot. parseAccelerator() takes any well-formed text;
 * parseGlobalShortcut() applies a further rule about keys used for typing and passes the parser's
 * own errors on. The cases are tables, so a new spelling or message is one more row.
 */
#include "platform/accelerator.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

constexpr uint32_t kCtrl = kModControl, kAlt = kModAlt, kShift = kModShift, kWin = kModWin;

// Case and the spaces around a part do not matter, and repeated or synonymous modifiers merge into
// one bit. The plus sign both separates and names a key, so "Ctrl++" is Ctrl with the plus key. A
// character typed with Shift adds that modifier: "?" becomes Shift with the key of "/". Function
// keys count up from 0x70, so F24 is 0x70 + 23 = 0x87.
TEST(Accelerator, AcceptedForms) {
  struct Case {
    const char* text;
    uint32_t modifiers;
    uint32_t key;
  };
  const Case cases[] = {
      {"Ctrl+Alt+Up", kCtrl | kAlt, 0x26},
      {"ctrl+alt+down", kCtrl | kAlt, 0x28},
      {"  CONTROL + Shift + B  ", kCtrl | kShift, 'B'},
      {"CmdOrCtrl+K", kCtrl, 'K'},
      {"CommandOrControl+k", kCtrl, 'K'},
      {"Super+Meta+Win+Cmd+Command+1", kWin, '1'},
      {"AltGr+Option+F1", kAlt, 0x70},
      {"Alt+F24", kAlt, 0x87},
      {"F13", 0, 0x7C},
      {"Shift+Num0", kShift, 0x60},
      {"Ctrl+num9", kCtrl, 0x69},
      {"Ctrl++", kCtrl, 0xBB},
      {"+", 0, 0xBB},
      {"++", 0, 0xBB},
      {"Ctrl+Plus", kCtrl, 0xBB},
      {"Ctrl+=", kCtrl, 0xBB},
      {"Ctrl+-", kCtrl, 0xBD},
      {"Ctrl+/", kCtrl, 0xBF},
      {"Ctrl+?", kCtrl | kShift, 0xBF},
      {"Ctrl+!", kCtrl | kShift, '1'},
      {"Ctrl+Space", kCtrl, 0x20},
      {"Alt+Tab", kAlt, 0x09},
      {"Ctrl+Del", kCtrl, 0x2E},
      {"Ctrl+Delete", kCtrl, 0x2E},
      {"Ctrl+Ins", kCtrl, 0x2D},
      {"Ctrl+Return", kCtrl, 0x0D},
      {"Ctrl+Enter", kCtrl, 0x0D},
      {"Ctrl+Esc", kCtrl, 0x1B},
      {"Ctrl+PageUp", kCtrl, 0x21},
      {"Ctrl+pagedown", kCtrl, 0x22},
      {"VolumeUp", 0, 0xAF},
      {"Ctrl+MediaPlayPause", kCtrl, 0xB3},
      {"PrintScreen", 0, 0x2C},
      {"Ctrl+NumAdd", kCtrl, 0x6B},
      {"Ctrl+NumDiv", kCtrl, 0x6F},
      {"Ctrl+Ctrl+A", kCtrl, 'A'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    base::Result<Accelerator> a = parseAccelerator(c.text);
    ASSERT_TRUE(a) << a.error().message();
    EXPECT_EQ(*a, (Accelerator{c.modifiers, c.key}));
  }
}

// Every part before the last must be a modifier, so "A+B" fails on A, and a last part that is a
// modifier means the key is missing. Parts are quoted with the case they were typed in.
TEST(Accelerator, ErrorsSayWhatIsWrong) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "platform: empty shortcut"},
      {"   ", "platform: empty shortcut"},
      {"Ctrl+", "platform: no key after \"Ctrl+\""},
      {"ctrl+ ", "platform: no key after \"ctrl+\""},
      {"Ctrl+Shift", "platform: no key after \"Ctrl+Shift\""},
      {"Ctrl+Alt+F25", "platform: unknown key \"F25\""},
      {"Ctrl+F0", "platform: unknown key \"F0\""},
      {"Ctrl+Num10", "platform: unknown key \"Num10\""},
      {"Ctrl+é", "platform: unknown key \"é\""},
      {"Hyper+K", "platform: unknown modifier \"Hyper\""},
      {"A+B", "platform: unknown modifier \"A\""},
      {"Ctrl++A", "platform: empty part in \"Ctrl++A\""},
      {"+A", "platform: empty part in \"+A\""},
      {"+++", "platform: empty part in \"+++\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    base::Result<Accelerator> a = parseAccelerator(c.text);
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().message(), c.error);
  }
}

// A global shortcut takes its key from every program: a bare or Shift-only
// key would swallow typing everywhere.
TEST(Accelerator, AGlobalShortcutNeedsCtrlAltOrWinUnlessNoTypingUsesTheKey) {
  struct Case {
    const char* text;
    bool allowed;
  };
  const Case cases[] = {
      {"a", false},
      {"Up", false},
      {"Shift+A", false},
      {"Space", false},
      {"F1", false},
      {"F12", false},
      {"Shift+F5", false},
      {"Ctrl+Alt+Up", true},
      {"Alt+A", true},
      {"Win+Shift+K", true},
      {"CmdOrCtrl+B", true},
      {"F13", true},
      {"F24", true},
      {"Shift+F20", true},
      {"VolumeUp", true},
      {"VolumeMute", true},
      {"MediaPlayPause", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(parseAccelerator(c.text)) << "a valid accelerator in any case";
    base::Result<Accelerator> a = parseGlobalShortcut(c.text);
    EXPECT_EQ(bool(a), c.allowed);
    if (!c.allowed) {
      EXPECT_EQ(a.error().message(),
                "platform: \"" + std::string(c.text) +
                    "\" needs Ctrl, Alt or Win: a global shortcut takes its key from every program");
    }
  }
  // A parse error wins over the rule about modifiers, so the user reads about the unknown part
  // first.
  EXPECT_EQ(parseGlobalShortcut("Hyper+K").error().message(), "platform: unknown modifier \"Hyper\"");
}

// Of 10000 characters only the first 32 are quoted, and the ellipsis follows the closing quote to
// show that the text was cut.
TEST(Accelerator, ALongPastedTextIsQuotedShort) {
  const std::string text(10000, 'x');
  base::Result<Accelerator> a = parseAccelerator(text);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().message(), "platform: unknown key \"" + std::string(32, 'x') + "\"…");
}

}  // namespace
}  // namespace platform
