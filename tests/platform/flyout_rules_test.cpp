/*
 * Checks the flyout's rules without any window: where it goes beside its icon, how wheel deltas
 * become scroll steps, how UTF-16 units become UTF-8 text and which virtual keys the toolkit
 * receives. The wheel and character helpers keep state between calls, so each case makes a new one
 * and feeds it in order.
 */
#include "platform/flyout_rules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace platform {

// Lets GoogleTest print bounds in a failure. It is found by argument-dependent lookup, so it has
// to be in the namespace of Bounds and not in the unnamed one below.
std::ostream& operator<<(std::ostream& os, const Bounds& b) {
  return os << "{" << b.x << ", " << b.y << ", " << b.width << ", " << b.height << "}";
}

namespace {

// A 1920x1080 display with a 40-DIP taskbar on one edge (or none).
Display withTaskbar(const char* edge) {
  Display d{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}};
  // A std::string, so that == compares the text and not the pointers. Any other word, such as
  // "none", leaves the work area equal to the display.
  std::string e = edge;
  if (e == "bottom") d.workArea = {0, 0, 1920, 1040};
  if (e == "top") d.workArea = {0, 40, 1920, 1040};
  if (e == "left") d.workArea = {40, 0, 1880, 1080};
  if (e == "right") d.workArea = {0, 0, 1880, 1080};
  return d;
}

// The flyout is centred on the icon and then pushed onto the work area. In the first case the
// icon's centre is 900 + 12 = 912, so x is 912 - 180 = 732, and y is 1040 - 300 = 740. At the
// right end the centre 1892 would give 1712, and 1712 + 360 passes 1920, so x becomes 1560. A
// flyout taller than the work area keeps its top visible and runs over the bottom.
TEST(PlaceFlyout, AwayFromTheTaskbarCentredAndOnTheWorkArea) {
  struct Case {
    const char* what;
    Display display;
    Bounds anchor;
    Bounds want;
  };
  const Case cases[] = {
      {"bottom taskbar: above the icon, centred", withTaskbar("bottom"), {900, 1048, 24, 24}, {732, 740, 360, 300}},
      {"bottom taskbar, icon at the right end: pushed left",
       withTaskbar("bottom"),
       {1880, 1048, 24, 24},
       {1560, 740, 360, 300}},
      {"top taskbar: below the icon", withTaskbar("top"), {900, 8, 24, 24}, {732, 40, 360, 300}},
      {"top taskbar, icon at the left end: pushed right", withTaskbar("top"), {4, 8, 24, 24}, {0, 40, 360, 300}},
      {"left taskbar: right of the icon, centred on it", withTaskbar("left"), {8, 500, 24, 24}, {40, 362, 360, 300}},
      {"left taskbar, icon at the bottom: pushed up", withTaskbar("left"), {8, 1050, 24, 24}, {40, 780, 360, 300}},
      {"right taskbar: left of the icon", withTaskbar("right"), {1888, 500, 24, 24}, {1520, 362, 360, 300}},
      // Win11's overflow icons sit inside the work area, above the taskbar.
      {"icon inside the work area: just above it", withTaskbar("bottom"), {900, 980, 24, 24}, {732, 680, 360, 300}},
      // Auto-hidden taskbar: the work area is the whole display.
      {"no taskbar, icon at the bottom: above it", withTaskbar("none"), {900, 1056, 24, 24}, {732, 756, 360, 300}},
      {"no taskbar, icon at the top: below it", withTaskbar("none"), {900, 0, 24, 24}, {732, 24, 360, 300}},
      {"no taskbar, icon at the right: left of it", withTaskbar("none"), {1896, 500, 24, 24}, {1536, 362, 360, 300}},
      // A second display right of the first, taskbar at its bottom.
      {"second display: on its work area",
       {{1920, 0, 1280, 720}, {1920, 0, 1280, 680}},
       {3180, 690, 24, 24},
       {2840, 380, 360, 300}},
      {"taller than the work area: top on it", withTaskbar("bottom"), {900, 1048, 24, 24}, {732, 0, 360, 1200}},
      {"unknown work area: against the icon only", Display{}, {900, 1048, 24, 24}, {732, 748, 360, 300}},
  };
  for (const Case& c : cases) {
    // Placing does not change the size, so the expected height doubles as the input.
    const int height = c.want.height;
    EXPECT_EQ(placeFlyout(c.anchor, c.display, 360, height), c.want) << c.what;
  }
}

// The icon positions include some off the display. A flyout of 360 by 600 fits the work area of
// 1920 by 1040, so all four edges can hold at once.
TEST(PlaceFlyout, NeverLeavesTheWorkArea) {
  const Display d = withTaskbar("bottom");
  for (int x = -100; x <= 2000; x += 37) {
    for (int y : {-50, 0, 500, 1040, 1060, 1200}) {
      Bounds b = placeFlyout({x, y, 24, 24}, d, 360, 600);
      EXPECT_GE(b.x, 0) << x << "," << y;
      EXPECT_GE(b.y, 0) << x << "," << y;
      EXPECT_LE(b.x + b.width, 1920) << x << "," << y;
      EXPECT_LE(b.y + b.height, 1040) << x << "," << y;
    }
  }
}

// A notch is 120, and the sign flips: a positive delta scrolls up, which is negative. Three deltas
// of 100 give 0, then -1 with 80 left over, then -1 with 60 left. A change of direction drops the
// rest, so after 100 the -30 starts from zero and -100 brings it to -130, one step down.
TEST(WheelNotches, WholeNotchesTowardsTheUser) {
  struct Case {
    const char* what;
    std::vector<int> deltas;
    std::vector<int> want;
  };
  const Case cases[] = {
      {"a notch away from the user scrolls up", {120}, {-1}},
      {"a notch towards the user scrolls down", {-120}, {1}},
      {"a fast turn gives several", {360}, {-3}},
      {"precision deltas add up", {40, 40, 40, 40}, {0, 0, -1, 0}},
      {"the rest carries over", {100, 100, 100}, {0, -1, -1}},
      {"turning back drops what was gathered", {100, -30, -100}, {0, 0, 1}},
      {"zero changes nothing", {60, 0, 60}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    WheelNotches w;
    std::vector<int> got;
    for (int d : c.deltas) got.push_back(w.add(d));
    EXPECT_EQ(got, c.want) << c.what;
  }
}

// A high surrogate gives nothing until its low half arrives: 0xD83D then 0xDE00 make U+1F600, four
// bytes in UTF-8. A half without its partner is dropped and does not harm the character after it.
// Control characters go too, including 0x7F and 0x85 above the usual range.
TEST(CharJoiner, JoinsSurrogatesAndDropsControls) {
  struct Case {
    const char* what;
    std::vector<uint16_t> units;
    std::string want;
  };
  const Case cases[] = {
      {"ASCII", {'a', 'B'}, "aB"},
      {"BMP characters", {0x4EAE, 0x00E9}, "\xE4\xBA\xAE\xC3\xA9"},
      {"a surrogate pair is one emoji", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {"control characters give nothing", {0x08, 0x09, 0x0D, 0x1B, 0x01, 0x7F, 0x85}, ""},
      {"a lone low surrogate is dropped", {0xDE00, 'x'}, "x"},
      {"a high surrogate without its low half is dropped", {0xD83D, 'x'}, "x"},
      {"a second high surrogate replaces the first", {0xD83D, 0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    CharJoiner j;
    std::string got;
    for (uint16_t u : c.units) got += j.add(u);
    EXPECT_EQ(got, c.want) << c.what;
  }
}

// Letter keys have the code of their capital letter. Only four letters are mapped; B, like F1 and
// Shift alone, gives kNone.
TEST(KeyFromVirtualKey, TheKeysTheToolkitTakes) {
  using toolkit::Key;
  const std::pair<uint32_t, Key> cases[] = {
      {0x09, Key::kTab},       {0x0D, Key::kEnter},    {0x1B, Key::kEscape}, {0x20, Key::kSpace},
      {0x08, Key::kBackspace}, {0x2E, Key::kDelete},   {0x25, Key::kLeft},   {0x27, Key::kRight},
      {0x26, Key::kUp},        {0x28, Key::kDown},     {0x24, Key::kHome},   {0x23, Key::kEnd},
      {0x21, Key::kPageUp},    {0x22, Key::kPageDown}, {'A', Key::kA},       {'C', Key::kC},
      {'V', Key::kV},          {'X', Key::kX},         {'B', Key::kNone},    {0x70, Key::kNone},  // F1
      {0x10, Key::kNone},                                                                         // Shift alone
  };
  for (auto [vk, key] : cases) EXPECT_EQ(keyFromVirtualKey(vk), key) << vk;
}

}  // namespace
}  // namespace platform
