// The resolution and screen-time tabs on a simulated Windows: what they show
// for a monitor's modes and a week of usage, and the mode switch of a click.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/panel/panel.h"
#include "app/panel/tabs.h"
#include "app/panel_render.h"
#include "app/store_fixture.h"
#include "ui/palette.h"
#include "ui/toolkit/canvas_recording.h"
#include "usage/usage.h"

namespace app {
namespace {

using std::chrono::local_days;
using toolkit::AccessibleNode;
using toolkit::Color;
using toolkit::DrawCommand;
using toolkit::InputEvent;
using toolkit::Rect;
using Sim = support::SimulatedWindows::SimMode;
using Kind = DrawCommand::Kind;
using Role = AccessibleNode::Role;

// The display whose mode list monitorWith() fills and applied() reads, so both have to use the
// same key.
constexpr const char* kDisplay = R"(\\.\DISPLAY1)";
// This colour and kAwakeBar share their red, green and blue and differ in the last byte, the
// alpha: 0x24 is about 14 % and 0x4d about 30 %. Checks on a drawn colour therefore have to
// compare all four bytes.
constexpr Color kRowCurrent = Color::hex(0x8ee9e124);
constexpr Color kAwakeBar = Color::hex(0x8ee9e14d);
// The store's local clock: Thursday 24 December 2026, 15:00.
constexpr local_days kToday{std::chrono::year(2026) / 12 / 24};

// A hundredth of a pixel of slack on each edge absorbs float rounding in the layout. A rectangle
// equal to `outer` counts as inside.
bool inside(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x - 0.01f && inner.y >= outer.y - 0.01f && inner.right() <= outer.right() + 0.01f &&
         inner.bottom() <= outer.bottom() + 0.01f;
}

// A test sets the simulated monitor's modes first, then calls open(), because the store takes its
// modes and usage from what it finds at the start. frame() draws one tab's view by itself, without
// the panel around it, and the helpers below read the accessibility tree and draw commands of that
// latest frame.
class TabsTest : public StoreTest {
 protected:
  TabsTest() { ctx_.setTheme(ui::panelTheme()); }
  // Work still queued runs here, while the members of this class exist; the base destructor comes
  // after they are gone. The store is null when a test ends before open().
  ~TabsTest() override {
    if (s_) drain();
  }

  // The primary display with these modes; no current one when Windows cannot tell.
  void monitorWith(std::vector<Sim> modes, std::optional<Sim> current) {
    attach(0, true);
    // The whole entry is replaced, so modes applied earlier under this name are dropped with the
    // old list.
    win_.modeLists[kDisplay] = {.modes = std::move(modes), .current = current};
  }

  // Two sizes, the larger at 60 and 144 Hz and current at 144.
  void monitorAt2560By1440And144Hertz() {
    monitorWith({{.width = 1920, .height = 1080, .rate = 60},
                 {.width = 2560, .height = 1440, .rate = 60},
                 {.width = 2560, .height = 1440, .rate = 144}},
                Sim{.width = 2560, .height = 1440, .rate = 144});
  }

  // Starts the store on the fixed clock; `usageFile`, when given, is the
  // usage.json it finds.
  void open(std::optional<std::string> usageFile = std::nullopt) {
    // The temporary stream closes at the end of this statement, which flushes the file before
    // makeStore() below can look for it.
    if (usageFile) std::ofstream(dir_ + "/usage.json") << *usageFile;
    StoreEnv env = makeEnv();
    // A fixed clock pins the week the store charts to 18 to 24 December 2026, whatever day the
    // tests run on. It has to be in the environment before that is moved into the store.
    env.usageClock = [] { return std::chrono::local_seconds(kToday) + std::chrono::hours(15); };
    s_ = makeStore(loop_, std::move(env));
    // Tests read the store's modes and usage right after open(), so what the start queued has to
    // run first.
    drain();
  }

  // One frame of `view` in a column as wide as the panel's content.
  void frame(void (*view)(Store&, toolkit::Context&)) {
    // Time moves on 16 ms per frame, about 60 frames a second, and carries over from one call to
    // the next.
    ctx_.beginFrame({360, 900, time_ += 0.016});
    ctx_.beginColumn().width(332).gap(12).fontSize(12).textColor(ui::kTextColor);
    view(*s_, ctx_);
    ctx_.end();
    base::Error err = ctx_.endFrame();
    // ASSERT in a helper returns from the helper alone; the test is marked as failed but goes on
    // with its next line.
    ASSERT_TRUE(err.ok()) << err.message();
  }

  // Clicks `a` and builds the frame that delivers it and the one after.
  void click(void (*view)(Store&, toolkit::Context&), const AccessibleNode* a) {
    ASSERT_TRUE(a);
    // The centre is worked out before any frame is built, because `a` points into the tree of the
    // last frame and the next one replaces it. A row 28 high at y = 100 is clicked at y = 114.
    const float x = a->bounds.x + a->bounds.w / 2, y = a->bounds.y + a->bounds.h / 2;
    ctx_.feed(InputEvent::move(x, y));
    ctx_.feed(InputEvent::down(x, y));
    ctx_.feed(InputEvent::up(x, y));
    frame(view);
    // The pointer leaves before the second frame, so the colour checks that follow see what the
    // click changed and not a row under the pointer.
    ctx_.feed(InputEvent::leave());
    frame(view);
  }

  // The first match in tree order, or null. The pointer holds until the next frame, so a node has
  // to be looked up again after each frame() or click(). The role matters because other kinds of
  // element may carry the same label.
  const AccessibleNode* node(std::string_view label, Role role = Role::kButton) const {
    for (const AccessibleNode& a : ctx_.accessibility())
      if (a.label == label && a.role == role) return &a;
    return nullptr;
  }
  // Labels in tree order. Tests compare the whole list, which checks the order and at once rules
  // out further buttons.
  std::vector<std::string> buttons() const {
    std::vector<std::string> out;
    for (const AccessibleNode& a : ctx_.accessibility())
      if (a.role == Role::kButton) out.push_back(a.label);
    return out;
  }
  // Commands of one kind that satisfy `pred`, in drawing order. The pointers refer to the current
  // frame's list and end with it.
  std::vector<const DrawCommand*> drawn(Kind kind, auto&& pred) const {
    std::vector<const DrawCommand*> out;
    for (const DrawCommand& c : ctx_.commands())
      if (c.kind == kind && pred(c)) out.push_back(&c);
    return out;
  }
  // The whole string has to match: looking for "0 分钟" does not find "日均 0 分钟".
  const DrawCommand* text(std::string_view t) const {
    auto found = drawn(Kind::kText, [&](const DrawCommand& c) { return c.text == t; });
    return found.empty() ? nullptr : found[0];
  }
  // A size row: highlighted (its own fill is the current colour) and checked
  // (a path is drawn inside it).
  bool highlighted(const AccessibleNode* row) const {
    // A null row counts as not highlighted, so whether the row exists takes a check of its own.
    // The fill has to cover exactly the row's bounds; one of another size or colour does not
    // count.
    return row && !drawn(Kind::kFill, [&](const DrawCommand& c) {
                     return c.rect == row->bounds && c.color == kRowCurrent;
                   }).empty();
  }
  bool checked(const AccessibleNode* row) const {
    return row && !drawn(Kind::kPath, [&](const DrawCommand& c) { return inside(c.rect, row->bounds); }).empty();
  }
  // A selected chip has the 0.9-pixel accent border.
  bool selected(const AccessibleNode* chip) const {
    return chip && !drawn(Kind::kBorder, [&](const DrawCommand& c) {
                      return c.rect == chip->bounds && c.width == 0.9f;
                    }).empty();
  }
  // The id of the mode applied last, such as "2560x1440@false/144", or an empty string while
  // nothing has been applied.
  std::string applied() {
    const auto& list = win_.modeLists[kDisplay].applied;
    return list.empty() ? "" : display::modeFromRecord(list.back()).id();
  }

  toolkit::Context ctx_{toolkit::fixedMetrics};
  double time_ = 0;
};

// ---------------------------------------------------------------------------
// Resolution tab
// ---------------------------------------------------------------------------

TEST_F(TabsTest, OnlySixtyHertzShowsNoRateCardAndHighlightsTheCurrentSize) {
  monitorWith({{.width = 2560, .height = 1440, .rate = 60}, {.width = 1920, .height = 1080, .rate = 60}},
              Sim{.width = 1920, .height = 1080, .rate = 60});
  open();
  ASSERT_TRUE(s_->modes.hasCurrent);
  frame(modes);
  EXPECT_FALSE(text("刷新率"));
  EXPECT_FALSE(text("HiDPI（清晰）")) << "no mode of the list is scaled";
  EXPECT_TRUE(text("标准"));
  EXPECT_TRUE(text("2 种"));
  // Two rows and nothing else: with a single rate for the current size there are no rate chips
  // among the buttons.
  EXPECT_EQ(buttons(), (std::vector<std::string>{"2560 × 1440 · 60 Hz", "1920 × 1080 · 60 Hz"}));
  const AccessibleNode* big = node("2560 × 1440 · 60 Hz");
  const AccessibleNode* current = node("1920 × 1080 · 60 Hz");
  EXPECT_TRUE(highlighted(current));
  EXPECT_TRUE(checked(current));
  EXPECT_FALSE(highlighted(big));
  EXPECT_FALSE(checked(big));
  // The checks below read through both pointers, so the test has to stop here if a row is missing.
  ASSERT_TRUE(current && big);
  EXPECT_EQ(current->bounds.h, 28);
  EXPECT_EQ(current->bounds.w, big->bounds.w) << "the hidden check keeps the layout";
  // The search is limited to the current row's bounds, since the same size text could also be
  // drawn elsewhere in the tab.
  const DrawCommand* title = drawn(
      Kind::kText, [&](const DrawCommand& c) { return c.text == "1920 × 1080" && inside(c.rect, current->bounds); })[0];
  EXPECT_EQ(title->style.weight, 600);
  EXPECT_TRUE(title->style.tabular);
}

TEST_F(TabsTest, WithoutACurrentModeNothingIsHighlightedAndSixtyHertzRepresentsEachSize) {
  // 144 Hz is listed before 60 Hz on purpose: taking the first or the highest rate would give 144
  // and fail. 1920 × 1080 has no 60 Hz and falls back to 75.
  monitorWith({{.width = 2560, .height = 1440, .rate = 144},
               {.width = 2560, .height = 1440, .rate = 60},
               {.width = 1920, .height = 1080, .rate = 75}},
              std::nullopt);
  open();
  ASSERT_FALSE(s_->modes.hasCurrent);
  frame(modes);
  EXPECT_FALSE(text("刷新率"));
  // 60 Hz where the size offers it, else its highest rate.
  EXPECT_EQ(buttons(), (std::vector<std::string>{"2560 × 1440 · 60 Hz", "1920 × 1080 · 75 Hz"}));
  for (const std::string& label : buttons()) {
    EXPECT_FALSE(highlighted(node(label))) << label;
    EXPECT_FALSE(checked(node(label))) << label;
  }
  // This looks at the whole frame and needs no label, so a highlight drawn outside the listed rows
  // would be found too.
  EXPECT_TRUE(drawn(Kind::kFill, [](const DrawCommand& c) { return c.color == kRowCurrent; }).empty());
}

// The store has a current mode its list does not offer (here a rate the
// list left out): the row of that size carries the mode Resolutions chose.
TEST_F(TabsTest, ClickingTheHighlightedRowAppliesItsRepresentativeMode) {
  // The current rate of 120 Hz is missing from the list. The row is still highlighted, as its size
  // matches, but it stands for 144 Hz, the one rate listed for that size.
  monitorWith({{.width = 2560, .height = 1440, .rate = 144}, {.width = 1920, .height = 1080, .rate = 60}},
              Sim{.width = 2560, .height = 1440, .rate = 120});
  open();
  frame(modes);
  const AccessibleNode* row = node("2560 × 1440 · 144 Hz");
  ASSERT_TRUE(highlighted(row));
  click(modes, row);
  // The row was highlighted before the click, yet the click applies a mode: a match in size alone
  // does not make it a repeat.
  EXPECT_EQ(applied(), "2560x1440@false/144");
  EXPECT_EQ(s_->modes.current.refreshRate, 144);
  EXPECT_EQ(s_->notice.text, "已切换到 2560 × 1440 · 144 Hz");
}

TEST_F(TabsTest, TheWorkedExampleAt2560By1440And144Hertz) {
  monitorAt2560By1440And144Hertz();
  open();
  frame(modes);
  EXPECT_TRUE(text("刷新率"));
  EXPECT_TRUE(text("2560 × 1440")) << "the rate card's note";
  // Rate chips come first, fastest first, then the size rows, largest first. The current size's
  // row shows the current rate and not the 60 Hz that would stand for it otherwise.
  EXPECT_EQ(buttons(), (std::vector<std::string>{"144 Hz", "60 Hz", "2560 × 1440 · 144 Hz", "1920 × 1080 · 60 Hz"}));
  EXPECT_TRUE(selected(node("144 Hz")));
  EXPECT_FALSE(selected(node("60 Hz")));
  EXPECT_TRUE(highlighted(node("2560 × 1440 · 144 Hz")));
  EXPECT_FALSE(highlighted(node("1920 × 1080 · 60 Hz")));

  click(modes, node("1920 × 1080 · 60 Hz"));
  EXPECT_EQ(applied(), "1920x1080@false/60");
  EXPECT_EQ(s_->notice.text, "已切换到 1920 × 1080 · 60 Hz");
  // The highlight follows; 1920 × 1080 offers one rate, so the card goes.
  EXPECT_TRUE(highlighted(node("1920 × 1080 · 60 Hz")));
  // Once 2560 × 1440 is no longer the current size, its row goes back from 144 Hz to its 60 Hz
  // representative, so its label changes with the switch.
  EXPECT_FALSE(highlighted(node("2560 × 1440 · 60 Hz")));
  EXPECT_FALSE(text("刷新率"));
}

TEST_F(TabsTest, RateChipsApplyTheirModeAlsoWhenSelected) {
  monitorWith({{.width = 2560, .height = 1440, .rate = 60}, {.width = 2560, .height = 1440, .rate = 144}},
              Sim{.width = 2560, .height = 1440, .rate = 144});
  open();
  frame(modes);
  click(modes, node("60 Hz"));
  EXPECT_EQ(applied(), "2560x1440@false/60");
  EXPECT_TRUE(selected(node("60 Hz")));
  // Index 2 is the size row, after the two rate chips.
  EXPECT_EQ(buttons()[2], "2560 × 1440 · 60 Hz") << "the row follows the new rate";
  click(modes, node("60 Hz"));
  // One record for each of the two clicks; the second asked for the mode already in use and was
  // still passed on to Windows.
  EXPECT_EQ(win_.modeLists[kDisplay].applied.size(), 2u) << "the selected chip applies again";
}

// For assistive technology the chips and rows are choices, the current one
// selected, and invoking one is its click.
TEST_F(TabsTest, RateChipsAndSizeRowsAreChoicesAndInvokingOneAppliesIt) {
  monitorAt2560By1440And144Hertz();
  open();
  frame(modes);
  // `chip` chooses how the drawn state is checked: an accent border for a rate chip, a fill for a
  // size row. The selected state in the tree and the one on screen have to agree.
  struct Want {
    const char* label;
    bool chip, selected;
  };
  for (const Want& w : {Want{"144 Hz", true, true}, Want{"60 Hz", true, false},
                        Want{"2560 × 1440 · 144 Hz", false, true}, Want{"1920 × 1080 · 60 Hz", false, false}}) {
    const AccessibleNode* a = node(w.label);
    ASSERT_TRUE(a) << w.label;
    EXPECT_TRUE(a->selectable) << w.label;
    EXPECT_EQ(a->selected, w.selected) << w.label;
    EXPECT_EQ(w.chip ? selected(a) : highlighted(a), w.selected) << "as drawn: " << w.label;
  }
  // The request goes by node id and is followed by two frames, as in click(): one to deliver it
  // and one drawn from the state it left.
  ASSERT_TRUE(ctx_.invoke(node("60 Hz")->id));
  frame(modes);
  frame(modes);
  EXPECT_EQ(applied(), "2560x1440@false/60");
  EXPECT_TRUE(node("60 Hz")->selected);
  EXPECT_FALSE(node("144 Hz")->selected);
}

TEST_F(TabsTest, RowsAndChipsAreReachedAndPressedFromTheKeyboard) {
  monitorAt2560By1440And144Hertz();
  open();
  frame(modes);
  // Tab order: 144 Hz, 60 Hz, then the two rows.
  for (int i = 0; i < 4; i++) ctx_.feed(InputEvent::keyPress(toolkit::Key::kTab));
  // All four Tab presses are delivered in this single frame, and the focus ends on the fourth
  // stop, the smaller size's row.
  frame(modes);
  const AccessibleNode* row = node("1920 × 1080 · 60 Hz");
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->focused);
  ctx_.feed(InputEvent::keyPress(toolkit::Key::kEnter));
  frame(modes);
  EXPECT_EQ(applied(), "1920x1080@false/60");
}

// ---------------------------------------------------------------------------
// duration, weekday
// ---------------------------------------------------------------------------

TEST(Duration, WholeMinutesThenHoursAndMinutes) {
  // Seconds left over are dropped: 3725 is 62 minutes and 5 seconds and reads as 1 hour 2 minutes.
  // From 3600 on both units appear, even with 0 minutes, and hours run on past a day, so 90000
  // gives 25 hours.
  const struct {
    int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "0 分钟"},
      {59, "0 分钟"},
      {60, "1 分钟"},
      {3599, "59 分钟"},
      {3600, "1 小时 0 分"},
      {3725, "1 小时 2 分"},
      {86399, "23 小时 59 分"},
      {90000, "25 小时 0 分"},
      {7 * 86400, "168 小时 0 分"},
      {-30, "0 分钟"},  // only a damaged file says so
  };
  for (const auto& c : cases) EXPECT_EQ(duration(c.seconds), c.text) << c.seconds;
}

TEST(Weekday, TodayTheWeekdayOrNothing) {
  // The text has to be exactly four, two and two ASCII digits joined by hyphens and name a real
  // day; 29 February exists in 2024 but not in 2023. Anything else gives an empty string. Today is
  // recognised by the full date, so neither the same day a year earlier nor tomorrow reads as 今天.
  const struct {
    const char* date;
    const char* text;
  } cases[] = {
      {"2026-12-24", "今天"}, {"2026-12-23", "周三"},
      {"2026-12-20", "周日"}, {"2026-12-19", "周六"},
      {"2026-12-25", "周五"}, {"2025-12-24", "周三"},  // the same day a year earlier
      {"2024-02-29", "周四"}, {"2023-02-29", ""},
      {"2026-13-01", ""},     {"2026-12-00", ""},
      {"2026-1-05", ""},      {"2026/12/24", ""},
      {"2026-12-24 ", ""},    {"+026-12-24", ""},
      {"２０２６-12-24", ""}, {"", ""},
      {"昨天", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(weekday(c.date, kToday), c.text) << c.date;
}

TEST(Weekday, TheOneWithoutADayComparesWithTheLocalDate) {
  const local_days today = std::chrono::floor<std::chrono::days>(usage::systemClock()());
  // Around midnight the two reads may fall on different days.
  const std::string text = weekday(usage::dateText(today));
  // If midnight passes after `today` was read, the short form already compares with the next day
  // and returns a weekday name. The second half accepts exactly that name.
  EXPECT_TRUE(text == "今天" || text == weekday(usage::dateText(today), today + std::chrono::days(1))) << text;
}

// ---------------------------------------------------------------------------
// Screen-time tab
// ---------------------------------------------------------------------------

class ActivityTest : public TabsTest {
 protected:
  // The day column of `date`, found by the text it reads (its tooltip).
  const AccessibleNode* day(std::string_view date) const {
    // The two spaces after the date are part of the match, as they separate it from the durations
    // in the label.
    for (const AccessibleNode& a : ctx_.accessibility())
      if (a.role == Role::kGroup && a.label.starts_with(std::string(date) + "  ")) return &a;
    return nullptr;
  }
  // The heights of the fills of `color` in the column of `date`, wider than
  // the legend's swatches.
  float bar(std::string_view date, Color color) const {
    const AccessibleNode* column = day(date);
    if (!column) return -1;
    auto fills = drawn(Kind::kFill, [&](const DrawCommand& c) {
      return c.color == color && c.rect.w > 8 && inside(c.rect, column->bounds);
    });
    // A column that is missing, or that does not hold exactly one such fill, gives -1. A height of
    // 0 therefore means that a bar was drawn for an empty day.
    return fills.size() == 1 ? fills[0]->rect.h : -1;
  }
  // Both counters are in seconds. They are ints, so larger values have to be written into the JSON
  // by hand.
  static std::string dayRecord(const char* date, int awake, int active) {
    return base::sprintf(R"("%s":{"day":"%s","awake":%d,"active":%d})", date, date, awake, active);
  }
};

TEST_F(ActivityTest, AFreshInstallationShowsSevenEmptyDays) {
  open();
  ASSERT_EQ(s_->screenTime.usage.size(), 7u);
  frame(activity);
  EXPECT_TRUE(text("今日亮屏"));
  EXPECT_TRUE(text("今日使用"));
  EXPECT_EQ(drawn(Kind::kText, [](const DrawCommand& c) { return c.text == "0 分钟"; }).size(), 2u);
  // No day has any use here, so there is nothing to divide by, and the average reads as zero.
  EXPECT_TRUE(text("日均 0 分钟"));
  const char* dates[] = {"2026-12-18", "2026-12-19", "2026-12-20", "2026-12-21",
                         "2026-12-22", "2026-12-23", "2026-12-24"};
  for (const char* d : dates) {
    const AccessibleNode* column = day(d);
    ASSERT_TRUE(column) << d;
    EXPECT_EQ(column->label, std::string(d) + "  亮屏 0 分钟 · 使用 0 分钟");
    EXPECT_EQ(bar(d, kAwakeBar), 0) << d;
    EXPECT_EQ(bar(d, ui::kAccent), 0) << d;
  }
  // The six days before today, 18 to 23 December. Thursday is missing because its column reads 今天,
  // checked below.
  const char* labels[] = {"周五", "周六", "周日", "周一", "周二", "周三"};
  for (const char* l : labels) {
    const DrawCommand* t = text(l);
    ASSERT_TRUE(t) << l;
    EXPECT_EQ(t->color, ui::kMutedColor) << l;
    EXPECT_EQ(t->style.weight, 400) << l;
  }
  const DrawCommand* today = text("今天");
  ASSERT_TRUE(today);
  EXPECT_EQ(today->color, ui::kAccent);
  EXPECT_EQ(today->style.weight, 700);
  EXPECT_TRUE(inside(today->rect, day("2026-12-24")->bounds)) << "the last column reads 今天";
  EXPECT_TRUE(text("亮屏"));
  EXPECT_TRUE(text("有键鼠操作"));
}

TEST_F(ActivityTest, BarsScaleToTheLongestDay) {
  open("{" + dayRecord("2026-12-21", 3600, 600) + "," + dayRecord("2026-12-22", 7200, 1800) + "," +
       dayRecord("2026-12-24", 1800, 900) + "}");
  frame(activity);
  EXPECT_EQ(bar("2026-12-22", kAwakeBar), 110) << "the longest day fills the area";
  // 1800 s of a longest day of 7200 s: 1800 × 110 / 7200 = 27.5. Both bars of a day use the scale
  // of the longest awake time.
  EXPECT_EQ(bar("2026-12-22", ui::kAccent), 27.5f);
  EXPECT_EQ(bar("2026-12-21", kAwakeBar), 55);
  // This day is not in the file; it still gets its column, with a bar of height 0.
  EXPECT_EQ(bar("2026-12-20", kAwakeBar), 0);
  // Empty days do not lower the average: (3600 + 7200 + 1800) / 3.
  EXPECT_TRUE(text("日均 1 小时 10 分"));
  EXPECT_TRUE(text("30 分钟")) << "today awake";
  EXPECT_TRUE(text("15 分钟")) << "today active";
  ASSERT_TRUE(day("2026-12-22"));
  EXPECT_EQ(day("2026-12-22")->label, "2026-12-22  亮屏 2 小时 0 分 · 使用 30 分钟");
}

TEST_F(ActivityTest, ShortWeeksAreScaledToAnHour) {
  // The longest day has 2400 s, less than an hour, so the scale stays at 3600 s for the full 110
  // pixels: 1800 s gives 55 and 2400 s about 73.3.
  open("{" + dayRecord("2026-12-23", 1800, 1200) + "," + dayRecord("2026-12-24", 2400, 0) + "}");
  frame(activity);
  EXPECT_EQ(bar("2026-12-23", kAwakeBar), 55) << "half an hour fills half the area";
  // EXPECT_EQ compares floats exactly, and 36.67 would only be near the result, so the expected
  // height is calculated.
  EXPECT_EQ(bar("2026-12-23", ui::kAccent), float(1200) * 110 / 3600);
  EXPECT_EQ(bar("2026-12-24", kAwakeBar), float(2400) * 110 / 3600);
}

TEST_F(ActivityTest, ADamagedEntryLeavesTheOtherDaysCharted) {
  // An array in place of a record makes both counters 0. A counter of the wrong type makes only
  // itself 0, so 22 December keeps its 1200 active seconds.
  open("{" + dayRecord("2026-12-20", 3600, 600) + R"(,"2026-12-21":[1,2],)" +
       R"("2026-12-22":{"day":"2026-12-22","awake":"lots","active":1200},)" + dayRecord("2026-12-23", 5400, 2400) +
       "}");
  frame(activity);
  ASSERT_TRUE(day("2026-12-20") && day("2026-12-21") && day("2026-12-22") && day("2026-12-23"));
  EXPECT_EQ(day("2026-12-20")->label, "2026-12-20  亮屏 1 小时 0 分 · 使用 10 分钟");
  EXPECT_EQ(day("2026-12-21")->label, "2026-12-21  亮屏 0 分钟 · 使用 0 分钟");
  EXPECT_EQ(day("2026-12-22")->label, "2026-12-22  亮屏 0 分钟 · 使用 20 分钟");
  EXPECT_EQ(day("2026-12-23")->label, "2026-12-23  亮屏 1 小时 30 分 · 使用 40 分钟");
  EXPECT_EQ(bar("2026-12-23", kAwakeBar), 110);
  // (3600 + 5400) / 2 = 4500 s. 22 December has no awake time and is left out of the average
  // although it was active.
  EXPECT_TRUE(text("日均 1 小时 15 分"));
}

// Counters a damaged file can hold: the average is their exact mean, not a
// wrapped-around sum.
TEST_F(ActivityTest, CountersAtTheTopAverageWithoutOverflow) {
  // Each of the two large counters is 2^63 - 1, the top of int64_t. With the 3600 s of the last
  // day the sum is 2^64 + 3598, which does not fit an unsigned 64-bit integer either.
  open(R"({"2026-12-22":{"day":"2026-12-22","awake":9223372036854775807,"active":0},)"
       R"("2026-12-23":{"day":"2026-12-23","awake":9223372036854775807,"active":0},)" +
       dayRecord("2026-12-24", 3600, 0) + "}");
  frame(activity);
  // (2 × (2^63 - 1) + 3600) / 3 seconds.
  EXPECT_TRUE(text("日均 1708031858676810 小时 40 分"));
  EXPECT_EQ(bar("2026-12-22", kAwakeBar), 110);
  ASSERT_TRUE(day("2026-12-23"));
  EXPECT_EQ(day("2026-12-23")->label, "2026-12-23  亮屏 2562047788015215 小时 30 分 · 使用 0 分钟");
}

TEST_F(ActivityTest, AnEmptyListShowsNothing) {
  open();
  // open() itself fills in seven days even without a file, so the list has to be emptied
  // afterwards.
  s_->screenTime.usage.clear();
  frame(activity);
  EXPECT_TRUE(ctx_.commands().empty());
}

// ---------------------------------------------------------------------------
// Cairo renders, written into the build directory for people to look at
// ---------------------------------------------------------------------------

// The whole panel on `tab` through Cairo at twice the DIP size, into `file`.
void renderTab(Store& s, std::string_view tab, const std::string& file) {
  // The tabs appear in advanced mode only, so both settings are needed to bring the wanted tab
  // into the picture.
  s.advanced = true;
  s.prefs.tab = std::string(tab);
  EXPECT_GT(renderPanel(s, file).height, 200);
}

TEST_F(TabsTest, RendersTheResolutionTabThroughCairo) {
  // Five rates for the current size fill the rate card with chips, above five sizes with one row
  // each.
  monitorWith({{.width = 3840, .height = 2160, .rate = 60},
               {.width = 2560, .height = 1440, .rate = 60},
               {.width = 2560, .height = 1440, .rate = 100},
               {.width = 2560, .height = 1440, .rate = 120},
               {.width = 2560, .height = 1440, .rate = 144},
               {.width = 2560, .height = 1440, .rate = 165},
               {.width = 1920, .height = 1080, .rate = 60},
               {.width = 1920, .height = 1080, .rate = 144},
               {.width = 1600, .height = 900, .rate = 60},
               {.width = 1280, .height = 720, .rate = 60}},
              Sim{.width = 2560, .height = 1440, .rate = 144});
  open();
  renderTab(*s_, labelOf(Tab::kModes), "modes_cairo.png");
}

TEST_F(ActivityTest, RendersAWeekThroughCairo) {
  attach(0, true);
  // 20 December is left out to show an empty column in the middle of the week. The longest day is
  // the 21st with 33600 s, or 9 hours 20 minutes.
  open("{" + dayRecord("2026-12-18", 6 * 3600, 4 * 3600) + "," + dayRecord("2026-12-19", 2 * 3600, 1800) + "," +
       dayRecord("2026-12-21", 9 * 3600 + 1200, 7 * 3600) + "," + dayRecord("2026-12-22", 4 * 3600, 3 * 3600) + "," +
       dayRecord("2026-12-23", 1800, 600) + "," + dayRecord("2026-12-24", 3 * 3600 + 1500, 2 * 3600 + 600) + "}");
  renderTab(*s_, labelOf(Tab::kActivity), "activity_cairo.png");
}

TEST_F(ActivityTest, RendersAnEmptyWeekThroughCairo) {
  open();
  renderTab(*s_, labelOf(Tab::kActivity), "activity_empty_cairo.png");
}

}  // namespace
}  // namespace app
