/*
 * Builds widgets in a test harness under the panel theme and checks what comes out: draw commands,
 * accessible elements, the cursor and the values the widgets return. Interactive tests share one
 * rhythm. A first build lays the widget out, input events are then fed at positions in that
 * layout, and a further build lets the widget react and report. The edited values live in the test
 * and outlast the builds, while the draw commands belong to the latest build and are looked up
 * again after each one. The last tests put the toolkit's own controls through the same harness to
 * see that they pick up the panel's colours and radius.
 */
#include "ui/widgets.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/strings.h"
#include "toolkit/harness.h"
#include "ui/palette.h"

namespace {

using toolkit::Color;
using toolkit::Context;
using toolkit::DrawCommand;
using toolkit::InputEvent;
using Kind = toolkit::DrawCommand::Kind;

// Colours are compared as strings in the table tests so that a failure prints both as eight hex
// digits, alpha last.
std::string hex(Color c) { return base::sprintf("#%08x", c.hex()); }

// A harness styled like the panel.
struct Rig : uitest::Harness {
  // The theme has to be in place before the first build, since colours, radii and spacing are
  // taken from it while building.
  Rig() { ctx.setTheme(ui::panelTheme()); }

  // Returns matches in draw order, as pointers into the context's own command list. Nothing is
  // copied, so use them before the next build and call this again afterwards.
  std::vector<const DrawCommand*> find(Kind kind, auto&& pred) const {
    std::vector<const DrawCommand*> out;
    for (const DrawCommand& c : ctx.commands()) {
      if (c.kind == kind && pred(c)) out.push_back(&c);
    }
    return out;
  }
  // Null means either no such text or more than one, so a non-null result also proves that the
  // text is drawn exactly once.
  const DrawCommand* text(std::string_view text) const {
    auto found = find(Kind::kText, [&](const DrawCommand& c) { return c.text == text; });
    return found.size() == 1 ? found[0] : nullptr;
  }
  // The slider's knob: the only 16 x 16 round fill.
  const DrawCommand* knob() const {
    // The sizes are compared exactly, and a second fill of this shape would make the result null
    // rather than pick one of the two.
    auto found =
        find(Kind::kFill, [](const DrawCommand& c) { return c.rect.w == 16 && c.rect.h == 16 && c.radius == 8; });
    return found.size() == 1 ? found[0] : nullptr;
  }
  // The first accessible element of `label` that is not a plain text.
  const toolkit::AccessibleNode* access(std::string_view label) const {
    // A label can belong to several elements: the slider card draws its title as text and gives
    // the slider the same label. Skipping plain texts is what makes the lookup reach the control.
    for (const toolkit::AccessibleNode& a : ctx.accessibility()) {
      if (a.label == label && a.role != toolkit::AccessibleNode::Role::kText) return &a;
    }
    return nullptr;
  }
  // Needs a build first, because the click goes to the middle of the bounds from the latest
  // layout. The widget reports it only in the next build. A failed assertion here leaves this
  // helper alone, and the calling test runs on.
  void clickLabel(std::string_view label) {
    const toolkit::AccessibleNode* a = access(label);
    ASSERT_NE(a, nullptr) << label;
    click(a->bounds.x + a->bounds.w / 2, a->bounds.y + a->bounds.h / 2);
  }
};

// ---------------------------------------------------------------------------
// roundSlider
// ---------------------------------------------------------------------------

struct SliderCase {
  const char* name;
  float width;
  double lo, hi, value;
  float knobCenter;  // from the box's left edge
};
// The knob is 16 wide, so its centre travels from 8 to width - 8: centre = 8 + (width - 16) *
// fraction, with the fraction held to 0..1. For the offset range, (40 - 20) / (100 - 20) = 0.25,
// and 8 + 100 * 0.25 = 33. An empty or reversed range counts as fraction 0, and a box of 16 or
// less leaves no travel, so both give 8.
constexpr SliderCase kSliderCases[] = {
    {"at lo the knob touches the left end", 116, 0, 100, 0, 8},
    {"at hi the knob touches the right end", 116, 0, 100, 100, 108},
    {"halfway", 116, 0, 100, 50, 58},
    {"an offset range", 116, 20, 100, 40, 33},
    {"below lo clamps to the left", 116, 0, 100, -20, 8},
    {"above hi clamps to the right", 116, 0, 100, 180, 108},
    {"hi equal to lo stays at the left", 116, 30, 30, 30, 8},
    {"hi below lo stays at the left", 116, 100, 0, 50, 8},
    {"16 wide stays at the left", 16, 0, 100, 100, 8},
    {"narrower than the knob stays at the left", 10, 0, 100, 70, 8},
};

TEST(RoundSlider, KnobAndFillFollowTheFractionOfTheRange) {
  for (const SliderCase& tc : kSliderCases) {
    Rig r;
    double value = tc.value;
    r.build([&](Context& c) {
      c.key("s");
      // The slider is otherwise at least 80 wide, which would override the 16 and 10 wide cases.
      ui::roundSlider(c, value, tc.lo, tc.hi).minWidth(0).width(tc.width);
    });
    const DrawCommand* knob = r.knob();
    ASSERT_NE(knob, nullptr) << tc.name << "\n" << r.dump();
    const float center = knob->rect.x + 8, cy = knob->rect.y + 8;
    EXPECT_FLOAT_EQ(center, tc.knobCenter) << tc.name;
    EXPECT_FLOAT_EQ(cy, 10) << tc.name << ": centred in the 20-high box";

    auto track = r.find(Kind::kFill, [](const DrawCommand& c) { return c.color == ui::kHairline; });
    auto fill = r.find(Kind::kFill, [](const DrawCommand& c) { return c.color == ui::kAccent; });
    ASSERT_EQ(track.size(), 1u) << tc.name;
    ASSERT_EQ(fill.size(), 1u) << tc.name;
    // The track is 6 high in a box of 20, so it starts at (20 - 6) / 2 = 7.
    EXPECT_EQ(uitest::str(track[0]->rect), uitest::str({0, 7, tc.width, 6})) << tc.name << ": the whole box wide";
    EXPECT_EQ(track[0]->radius, 3) << tc.name;
    // The accent ends under the knob's centre: none shows beside a knob at lo.
    EXPECT_EQ(uitest::str(fill[0]->rect), uitest::str({0, 7, tc.knobCenter, 6})) << tc.name;
    EXPECT_LE(fill[0]->rect.right(), knob->rect.right()) << tc.name;
  }
}

TEST(RoundSlider, PressingWhereTheKnobIsDrawnGivesThatValue) {
  // The pointer mapping (inner width: the box less half a knob each side)
  // and the painted knob agree, so a press on the knob does not move it.
  struct Case {
    const char* name;
    float width;
    double lo, hi, value;
  };
  constexpr Case kCases[] = {
      {"middle", 116, 0, 100, 50},
      {"lo", 116, 0, 100, 0},
      {"hi", 116, 0, 100, 100},
      {"offset range", 180, 20, 60, 47},
      {"negative range", 96, -10, -2, -7},
  };
  for (const Case& tc : kCases) {
    Rig r;
    double value = tc.value;
    bool changed = false;
    // The same closure runs for each frame, so the slider keeps its key and writes into the same
    // value, and the flag holds the result of the latest build only.
    auto build = [&](Context& c) {
      c.key("s");
      changed = ui::roundSlider(c, value, tc.lo, tc.hi).width(tc.width).changed();
    };
    r.build(build);
    ASSERT_NE(r.knob(), nullptr) << tc.name;
    // Read the position while the knob still shows tc.value. For the offset range the travel is
    // 180 - 16 = 164 and the fraction (47 - 20) / 40 = 0.675, which puts the centre at 8 + 110.7 =
    // 118.7. Pressing there must map back to 47.
    const float x = r.knob()->rect.x + 8;
    value = tc.value == tc.lo ? tc.hi : tc.lo;  // somewhere else, so the press must bring it back
    // This build moves the painted knob away, so the press is answered from the pointer position
    // and not from a value that was already right.
    r.build(build);
    r.ctx.feed(InputEvent::down(x, 10));
    r.build(build);
    // The position passes through float pixels on its way back to a double, so the value returns
    // close to the original but not bit for bit.
    EXPECT_NEAR(value, tc.value, 1e-4) << tc.name;
    EXPECT_TRUE(changed) << tc.name;
  }
}

TEST(RoundSlider, KnobLightsUpUnderThePointerAndRingsWithKeyboardFocus) {
  Rig r;
  double value = 50;
  auto build = [&](Context& c) {
    c.key("s");
    ui::roundSlider(c, value, 0, 100).width(116);
  };
  r.build(build);
  EXPECT_EQ(r.knob()->color, Color::hex(0xe0e1e1ff));
  auto shadows = r.find(Kind::kShadow, [](const DrawCommand&) { return true; });
  ASSERT_EQ(shadows.size(), 1u);
  EXPECT_EQ(shadows[0]->rect, r.knob()->rect) << "the drop shadow sits in the knob's circle";
  EXPECT_EQ(shadows[0]->shadow, (toolkit::Shadow{0, 1, 3, 0, Color::hex(0x00000029)}));
  // Both pointers lead into the same command list, so the lower address is the command drawn
  // earlier.
  EXPECT_LT(shadows[0], r.knob()) << "under the knob";

  // At value 50 the knob is centred on x = 58, so x = 20 is inside the slider's box but well off
  // the knob. The knob lights up for the whole box.
  r.ctx.feed(InputEvent::move(20, 10));
  r.build(build);
  EXPECT_EQ(r.knob()->color, ui::kTextColor) << "hovered";
  r.ctx.feed(InputEvent::down(20, 10));
  // The button is still down, so the slider keeps the drag and the lit knob although y = 150 is
  // far outside the 20-high box. Only the release returns it to the resting colour.
  r.ctx.feed(InputEvent::move(20, 150));
  r.build(build);
  EXPECT_EQ(r.knob()->color, ui::kTextColor) << "dragged off the box";
  r.ctx.feed(InputEvent::up(20, 150));
  r.build(build);
  EXPECT_EQ(r.knob()->color, Color::hex(0xe0e1e1ff));
  EXPECT_TRUE(r.find(Kind::kBorder, [](const DrawCommand&) { return true; }).empty())
      << "a pointer focus draws no ring";

  // The ring depends on how the focus came about: the press earlier in this test drew none, and
  // the Tab key brings it out.
  r.ctx.feed(InputEvent::keyPress(toolkit::Key::kTab));
  r.build(build);
  auto rings = r.find(Kind::kBorder, [](const DrawCommand&) { return true; });
  ASSERT_EQ(rings.size(), 1u) << r.dump();
  EXPECT_EQ(rings[0]->color, ui::panelTheme().focusRing);
  const toolkit::Rect knob = r.knob()->rect, ring = rings[0]->rect;
  EXPECT_FLOAT_EQ(ring.x + ring.w / 2, knob.x + knob.w / 2) << "around the knob, not the box";
  EXPECT_FLOAT_EQ(ring.y + ring.h / 2, knob.y + knob.h / 2);
  // A ring around the box would be more than 116 wide, so this bound tells the two apart even
  // where their centres coincide.
  EXPECT_LT(ring.w, 40);
}

TEST(RoundSlider, ThemeWithoutSpacingMeasuresInFours) {
  // Returns the slider's bounds on the first line and the full dump after it, so one string
  // comparison covers both the layout and the drawing.
  auto render = [](float spacing) {
    Rig r;
    toolkit::Theme t = ui::panelTheme();
    t.spacing = spacing;
    r.ctx.setTheme(t);
    double value = 30;
    r.build([&](Context& c) {
      c.beginRow();
      ui::roundSlider(c, value, 0, 100);
      c.end();
    });
    return uitest::str(r.access("")->bounds) + "\n" + r.dump();
  };
  const std::string four = render(4);
  EXPECT_EQ(four.substr(0, four.find('\n')), "(0,0 80x20)") << "80 wide at least, 20 high:\n" << four;
  // A spacing of zero or less falls back to 4, and the output has to match the spacing of 4 in
  // every command, not just in the outer size.
  EXPECT_EQ(render(0), four);
  EXPECT_EQ(render(-2), four);
}

// ---------------------------------------------------------------------------
// chips
// ---------------------------------------------------------------------------

TEST(Chip, LooksFollowSelectedThenPressedThenHovered) {
  enum class Pointer { kAway, kOver, kDown };
  struct Case {
    const char* name;
    bool selected;
    Pointer pointer;
    bool gradient;
    Color from, to;  // `from` alone for a solid fill
    float border;
    Color borderColor, text;
    bool highlight;
  };
  const Color faint = Color::hex(0xe8f9ff1f);
  // The rows fix the precedence. A selected chip looks the same whether the pointer is away, over
  // it or pressing it; an unselected one shows pressed before hovered. Pressed is the one look
  // with a solid fill, so its second colour stays empty and is not compared.
  const Case cases[] = {
      {"idle", false, Pointer::kAway, true, Color::hex(0xeefaff1a), Color::hex(0xd8ebff09), 0.7f, faint, ui::kTextColor,
       false},
      {"hovered", false, Pointer::kOver, true, Color::hex(0xffffff30), Color::hex(0xffffff14), 0.7f, faint,
       ui::kTextColor, false},
      {"pressed", false, Pointer::kDown, false, Color::hex(0xffffff2e), {}, 0.7f, faint, ui::kTextColor, false},
      {"selected", true, Pointer::kAway, true, Color::hex(0x8ee9e140), Color::hex(0x4baecd17), 0.9f,
       Color::hex(0x8ee9e199), ui::kAccent, true},
      {"selected under the pointer", true, Pointer::kOver, true, Color::hex(0x8ee9e140), Color::hex(0x4baecd17), 0.9f,
       Color::hex(0x8ee9e199), ui::kAccent, true},
      {"selected and pressed", true, Pointer::kDown, true, Color::hex(0x8ee9e140), Color::hex(0x4baecd17), 0.9f,
       Color::hex(0x8ee9e199), ui::kAccent, true},
  };
  for (const Case& tc : cases) {
    Rig r;
    auto build = [&](Context& c) {
      c.key("chip");
      ui::chipText(c, "日间", tc.selected);
    };
    r.build(build);
    // A press is fed as a move followed by a down at the same point, so the pressed rows are also
    // hovered. The looks change in the build after the events, not when they are fed.
    if (tc.pointer != Pointer::kAway) r.ctx.feed(InputEvent::move(10, 10));
    if (tc.pointer == Pointer::kDown) r.ctx.feed(InputEvent::down(10, 10));
    r.build(build);

    // The radius of 12 picks out the chip's own fill and border.
    auto fills = r.find(Kind::kFill, [](const DrawCommand& c) { return c.radius == 12; });
    auto borders = r.find(Kind::kBorder, [](const DrawCommand& c) { return c.radius == 12; });
    auto insets = r.find(Kind::kShadow, [](const DrawCommand& c) { return c.shadow.inset; });
    ASSERT_EQ(fills.size(), 1u) << tc.name << "\n" << r.dump();
    ASSERT_EQ(borders.size(), 1u) << tc.name;
    EXPECT_EQ(fills[0]->hasGradient, tc.gradient) << tc.name;
    if (tc.gradient) {
      EXPECT_EQ(fills[0]->gradient, (toolkit::Gradient{140, tc.from, tc.to})) << tc.name;
    } else {
      EXPECT_EQ(hex(fills[0]->color), hex(tc.from)) << tc.name;
    }
    EXPECT_FLOAT_EQ(borders[0]->width, tc.border) << tc.name;
    EXPECT_EQ(hex(borders[0]->color), hex(tc.borderColor)) << tc.name;
    ASSERT_NE(r.text("日间"), nullptr) << tc.name;
    EXPECT_EQ(hex(r.text("日间")->color), hex(tc.text)) << tc.name;
    ASSERT_EQ(insets.size(), tc.highlight ? 1u : 0u) << tc.name;
    if (tc.highlight) {
      // The trailing true marks the shadow as inset. With an offset of 1 down and no blur it shows
      // as a thin light line along the top inside edge.
      EXPECT_EQ(insets[0]->shadow, (toolkit::Shadow{0, 1, 0, 0, Color::hex(0xffffff40), true})) << tc.name;
    }
    if (tc.pointer != Pointer::kAway) {
      EXPECT_EQ(r.ctx.cursor(), toolkit::Cursor::kHand) << tc.name;
    }
  }
}

TEST(ChipText, ReportsTheClickInTheFollowingBuildOnly) {
  Rig r;
  bool clicked = false;
  auto build = [&](Context& c) {
    c.key("chip");
    clicked = ui::chipText(c, "阅读", false);
  };
  r.build(build);
  EXPECT_FALSE(clicked);
  // This refers into the current command list, so it is read before the click and the builds that
  // follow.
  const toolkit::TextStyle& st = r.text("阅读")->style;
  EXPECT_EQ(st.size, 11);
  EXPECT_EQ(st.weight, 500);
  EXPECT_TRUE(st.singleLine);
  // The click is reported by the first build after it and by that one alone. Code that calls
  // chipText must act on the result in the same build, as the second build returns false again.
  r.click(10, 10);
  r.build(build);
  EXPECT_TRUE(clicked);
  r.build(build);
  EXPECT_FALSE(clicked);
}

// ---------------------------------------------------------------------------
// titles
// ---------------------------------------------------------------------------

TEST(Titles, CardTitleShowsItsNoteOnlyWhenGivenAndSectionTitleIsMuted) {
  for (const char* note : {"", "仅 HDMI"}) {
    Rig r;
    r.build([&](Context& c) {
      // The column sets a text colour of its own so that the icon check below can tell an
      // inherited colour from a default one.
      c.beginColumn().textColor(ui::kAccent);
      ui::cardTitle(c, "输入源", "plug", note);
      c.end();
    });
    ASSERT_NE(r.text("输入源"), nullptr);
    EXPECT_EQ(r.text("输入源")->style.size, 12);
    EXPECT_EQ(r.text("输入源")->style.weight, 600);
    auto texts = r.find(Kind::kText, [](const DrawCommand&) { return true; });
    auto icons = r.find(Kind::kPath, [](const DrawCommand&) { return true; });
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0]->rect.w, 13);
    EXPECT_EQ(icons[0]->color, ui::kAccent) << "the icon takes the inherited text colour";
    if (*note) {
      ASSERT_EQ(texts.size(), 2u);
      ASSERT_NE(r.text(note), nullptr);
      EXPECT_EQ(r.text(note)->color, ui::kMutedColor);
      EXPECT_EQ(r.text(note)->style.size, 10);
      // The note's right edge has to reach 200, with 0.01 allowed for rounding in the text
      // measurement.
      EXPECT_GE(r.text(note)->rect.x, 200 - r.text(note)->rect.w - 0.01f)
          << "the title grows, the note sits at the right";
    } else {
      EXPECT_EQ(texts.size(), 1u) << "no empty note";
    }
  }

  Rig r;
  r.build([](Context& c) { ui::sectionTitle(c, "场景"); });
  const DrawCommand* t = r.text("场景");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->color, ui::kMutedColor);
  EXPECT_EQ(t->style.size, 11);
  EXPECT_EQ(t->style.weight, 700);
  EXPECT_FLOAT_EQ(t->style.letterSpacing, 0.8f);
}

// ---------------------------------------------------------------------------
// card, stepButton, percent
// ---------------------------------------------------------------------------

TEST(Card, DrawsItsDecorationUnderItsChildren) {
  Rig r;
  r.build([](Context& c) { ui::card(c, [&] { c.text("内容"); }).width(150); });
  const toolkit::DrawList& list = r.ctx.commands();
  // Stops the test here on any other count, since the checks below index the list directly. The
  // order is part of what is tested: fill, border, highlight, then the child, so the decoration
  // never covers the content.
  ASSERT_EQ(list.size(), 4u) << r.dump();
  EXPECT_EQ(list[0].kind, Kind::kFill);
  EXPECT_EQ(list[0].gradient, (toolkit::Gradient{145, Color::hex(0xeffbff1f), Color::hex(0xd4edff09)}));
  EXPECT_EQ(list[0].radius, 18);
  EXPECT_EQ(list[1].kind, Kind::kBorder);
  EXPECT_FLOAT_EQ(list[1].width, 0.7f);
  EXPECT_EQ(list[1].color, ui::kHairline);
  // The top highlight stops 18 short of each corner.
  EXPECT_EQ(list[2].kind, Kind::kLine);
  EXPECT_EQ(list[2].from, (toolkit::Point{18, 1}));
  // The card is 150 wide, and 150 - 18 = 132 is where the straight part of the top edge ends.
  EXPECT_EQ(list[2].to, (toolkit::Point{132, 1}));
  EXPECT_EQ(list[2].color, Color::hex(0xffffff33));
  EXPECT_EQ(list[3].text, "内容");
  EXPECT_EQ(list[3].rect.x, 14) << "padded";
}

TEST(StepButton, PrimaryIsBareAndTurnsAccentUnderThePointer) {
  for (bool primary : {true, false}) {
    Rig r;
    bool clicked = false;
    auto build = [&](Context& c) {
      c.key("b");
      clicked = ui::stepButton(c, "plus", primary);
    };
    r.build(build);
    const char* name = primary ? "primary" : "chip";
    // The caller passes only an icon name. The accessible name follows from it: plus gives this
    // label, and minus the one checked at the end of the test.
    ASSERT_NE(r.access("增大"), nullptr) << name;
    EXPECT_EQ(uitest::str(r.access("增大")->bounds), "(0,0 30x28)") << name;
    auto icon = r.find(Kind::kPath, [](const DrawCommand&) { return true; });
    ASSERT_EQ(icon.size(), 1u) << name;
    EXPECT_EQ(icon[0]->rect.w, 11) << name;
    EXPECT_EQ(icon[0]->color, ui::kTextColor) << name;
    auto chipFill = r.find(Kind::kFill, [](const DrawCommand& c) { return c.radius == 12; });
    EXPECT_EQ(chipFill.size(), primary ? 0u : 1u) << name;

    r.ctx.feed(InputEvent::move(15, 14));
    r.build(build);
    icon = r.find(Kind::kPath, [](const DrawCommand&) { return true; });
    // The chip form keeps its icon colour on hover, because there the chip's background shows the
    // state. The primary form has no background and recolours the icon instead.
    EXPECT_EQ(icon[0]->color, primary ? ui::kAccent : ui::kTextColor) << name << " hovered";
    EXPECT_EQ(r.ctx.cursor(), toolkit::Cursor::kHand) << name;
    // Down and up arrive between two builds and still count as one click.
    r.ctx.feed(InputEvent::down(15, 14));
    r.ctx.feed(InputEvent::up(15, 14));
    r.build(build);
    EXPECT_TRUE(clicked) << name;
  }
  Rig r;
  r.build([](Context& c) { (void)ui::stepButton(c, "minus", true); });
  EXPECT_NE(r.access("减小"), nullptr);
}

TEST(Percent, FormatsWholeNumbersWithTiesToEven) {
  struct Case {
    double v;
    const char* want;
  };
  // A tie goes to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. The value text
  // in a slider card rounds 2.5 to 3, so the two are not interchangeable.
  constexpr Case kCases[] = {
      {57.4, "57%"}, {57.6, "58%"}, {99.5, "100%"}, {0.5, "0%"}, {1.5, "2%"}, {2.5, "2%"}, {0, "0%"}, {100, "100%"},
  };
  for (const Case& tc : kCases) EXPECT_EQ(ui::percent(tc.v), tc.want) << tc.v;
}

// ---------------------------------------------------------------------------
// sliderCard
// ---------------------------------------------------------------------------

// A card 200 wide at the top left of the window, inside a box that records
// the wheel events the card passes on.
struct CardRig : Rig {
  // The card edits this member directly: buttons and drags change it during show().
  double value = 50;
  // A wheelStep of zero or less makes the card use a step of 5.
  double lo = 0, hi = 100, step = 1, wheelStep = 0;
  bool primary = false;
  bool withWheel = true;
  bool applyWheel = false;  // onWheel writes the value, as the panel does
  // Left empty, the card shows the value as a rounded whole number.
  std::function<std::string(double)> format;
  std::function<void(Context&)> footer;
  // Each value handed to onWheel, in order, across all the builds of this rig.
  std::vector<double> wheeled;
  // Counts wheel events that reach the box around the card, which are those the card did not
  // consume.
  int passedOn = 0;
  bool changed = false;

  // Builds one frame from the fields as they are now, so a test can alter them between calls.
  // Events fed beforehand take effect in this call.
  void show() {
    build([&](Context& c) {
      // The handler adds 1 for a wheel event and 0 for others. It returns false, so it observes
      // without consuming.
      c.beginBox().onInput([this](const InputEvent& e) {
        passedOn += e.kind == InputEvent::Kind::kWheel;
        return false;
      });
      ui::SliderCard card{.key = "backlight",
                          .title = "亮度",
                          .caption = "硬件背光",
                          .icon = "sun",
                          .value = value,
                          .lo = lo,
                          .hi = hi,
                          .step = step,
                          .format = format,
                          .wheelStep = wheelStep,
                          .primary = primary,
                          .footer = footer};
      // Without a handler the card has nothing to do with a notch and lets it through, so the
      // member must stay unset here rather than hold an empty lambda.
      if (withWheel)
        card.onWheel = [this](double v) {
          wheeled.push_back(v);
          if (applyWheel) value = v;
        };
      changed = card.show(c);
      c.end();
    });
  }
  // Only queues the event, at a point over the card. Positive notches lower the value, negative
  // ones raise it.
  void wheel(float notches) { ctx.feed(InputEvent::wheelAt(100, 20, notches)); }
};

TEST(SliderCard, StepButtonsMoveByTheStepWithinTheRangeAndAlwaysReportChanged) {
  struct Case {
    const char* name;
    const char* button;
    double value, step, want;
  };
  // The result is clamped to the range: 3 - 5 gives 0 and 97.5 + 5 gives 100. At the ends the
  // value stays put and the click is still reported, so changed means that the user acted, not
  // that the number differs.
  constexpr Case kCases[] = {
      {"minus", "减小", 50, 1, 49},
      {"plus", "增大", 50, 1, 51},
      {"a bigger step", "增大", 50, 10, 60},
      {"minus stops at lo", "减小", 3, 5, 0},
      {"minus at lo stays and still reports", "减小", 0, 1, 0},
      {"plus stops at hi", "增大", 97.5, 5, 100},
      {"plus at hi stays and still reports", "增大", 100, 1, 100},
  };
  for (const Case& tc : kCases) {
    CardRig r;
    r.value = tc.value;
    r.step = tc.step;
    r.show();
    EXPECT_FALSE(r.changed) << tc.name;
    r.clickLabel(tc.button);
    r.show();
    EXPECT_DOUBLE_EQ(r.value, tc.want) << tc.name;
    EXPECT_TRUE(r.changed) << tc.name;
    r.show();
    EXPECT_FALSE(r.changed) << tc.name << ": only in the build after the click";
  }
}

TEST(SliderCard, ValueTextIsAWholeNumberUnlessFormattedAndLagsAStepByOneFrame) {
  struct Case {
    const char* name;
    double value;
    bool formatted, primary;
    const char* want;
    float size;
  };
  constexpr Case kCases[] = {
      {"halves round away from zero", 57.5, false, false, "58", 20},
      {"below a half rounds down", 57.4, false, false, "57", 20},
      {"unlike percent's ties to even", 2.5, false, false, "3", 20},
      {"no minus zero", -0.4, false, false, "0", 20},
      {"negative halves", -2.5, false, false, "-3", 20},
      {"the format decides", 56.5, true, false, "56%", 20},
      {"primary is larger", 57, false, true, "57", 30},
  };
  for (const Case& tc : kCases) {
    CardRig r;
    // The range has to reach below zero for the negative cases.
    r.lo = -10;
    r.value = tc.value;
    r.primary = tc.primary;
    if (tc.formatted) r.format = ui::percent;
    r.show();
    const DrawCommand* t = r.text(tc.want);
    ASSERT_NE(t, nullptr) << tc.name << "\n" << r.dump();
    EXPECT_EQ(t->style.size, tc.size) << tc.name;
    EXPECT_EQ(t->style.weight, 600) << tc.name;
    EXPECT_TRUE(t->style.tabular) << tc.name;
  }

  // Minus acts between the value row and the slider.
  CardRig r;
  r.show();
  // Copied as a number, because the knob's command does not outlast the next build.
  const float knobBefore = r.knob()->rect.x;
  r.clickLabel("减小");
  r.show();
  EXPECT_NE(r.text("50"), nullptr) << "the value row was built before the button acted";
  EXPECT_LT(r.knob()->rect.x, knobBefore) << "the slider, built after, shows the new value\n" << r.dump();
  r.show();
  EXPECT_NE(r.text("49"), nullptr);
}

TEST(SliderCard, SliderIsKeyedLabelledAndReportsItsDrag) {
  CardRig r;
  r.show();
  const toolkit::AccessibleNode* slider = r.access("亮度");
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->role, toolkit::AccessibleNode::Role::kSlider);
  const toolkit::Rect b = slider->bounds;
  // One pixel from the right edge lies within the last half knob, where the pointer mapping is
  // held at the end of the range. That is why the value is exactly 100.
  r.ctx.feed(InputEvent::down(b.right() - 1, b.y + b.h / 2));
  r.show();
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(r.value, 100);
  // The drag survives a card built with a different caption and format:
  // the slider's identity is its key.
  r.format = ui::percent;
  // The button is still held from the press above. The middle of the slider is fraction 0.5
  // whatever its width, hence 50.
  r.ctx.feed(InputEvent::move(b.x + b.w / 2, b.y + 40));
  r.show();
  EXPECT_TRUE(r.changed);
  EXPECT_NEAR(r.value, 50, 1e-9);
}

TEST(SliderCard, FooterRowsComeLastInsideTheCard) {
  CardRig r;
  r.footer = [](Context& c) {
    c.beginRow();
    c.text("滚轮调节 · 每次 5%");
    c.end();
  };
  r.show();
  const toolkit::DrawList& list = r.ctx.commands();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.back().text, "滚轮调节 · 每次 5%") << r.dump();
  // The card's own fill is the first command, so its rectangle is the outline that the footer is
  // measured against.
  const DrawCommand* card = &list.front();
  EXPECT_EQ(card->radius, 18);
  EXPECT_LE(list.back().rect.bottom(), card->rect.bottom() - 14 + 0.01f) << "inside the card's padding";
  EXPECT_GT(list.back().rect.y, r.knob()->rect.bottom()) << "below the slider row";

  r.footer = nullptr;
  r.show();
  EXPECT_EQ(r.text("滚轮调节 · 每次 5%"), nullptr);
}

TEST(SliderCard, WheelNotchGoesToOnWheelOneStepClampedAndIsConsumed) {
  struct Case {
    const char* name;
    double value, wheelStep;
    float notches;
    double want;
  };
  // Only the sign of the delta counts: -4 notches with a step of 2.5 give 52.5, and a quarter
  // notch with a step of 2 gives 48. The result is clamped, so 98 + 5 gives 100. At hi the handler
  // is still called, with hi itself.
  constexpr Case kCases[] = {
      {"towards the user lowers, a step of 0 means 5", 50, 0, 1, 45},
      {"away raises", 50, 0, -1, 55},
      {"a negative step means 5", 50, -3, -1, 55},
      {"a step of 2.5", 50, 2.5, 1, 47.5},
      {"one step whatever the delta", 50, 2.5, -4, 52.5},
      {"a fraction of a notch still steps", 50, 2, 0.25f, 48},
      {"past hi gives exactly hi", 98, 0, -1, 100},
      {"past lo gives exactly lo", 3, 0, 1, 0},
      {"at hi stays at hi", 100, 0, -1, 100},
  };
  for (const Case& tc : kCases) {
    CardRig r;
    r.value = tc.value;
    r.wheelStep = tc.wheelStep;
    r.show();
    r.wheel(tc.notches);
    r.show();
    ASSERT_EQ(r.wheeled.size(), 1u) << tc.name;
    EXPECT_DOUBLE_EQ(r.wheeled[0], tc.want) << tc.name;
    // applyWheel is off here, so a changed value could only have come from the card.
    EXPECT_EQ(r.value, tc.value) << tc.name << ": the card leaves the value to onWheel";
    EXPECT_FALSE(r.changed) << tc.name << ": a notch is not a change of the card";
    EXPECT_EQ(r.passedOn, 0) << tc.name << ": handled";
  }
}

TEST(SliderCard, WheelIsPassedOnWithoutOnWheelOrWithoutVerticalDelta) {
  CardRig r;
  r.withWheel = false;
  r.show();
  r.wheel(1);
  r.show();
  EXPECT_EQ(r.passedOn, 1) << "not consumed";
  EXPECT_EQ(r.value, 50);
  EXPECT_FALSE(r.changed);

  // This card has a handler, but a delta of zero has no direction to step in, so the event goes on
  // to the outer box.
  CardRig still;
  still.show();
  still.wheel(0);
  still.show();
  EXPECT_TRUE(still.wheeled.empty());
  EXPECT_EQ(still.passedOn, 1);
}

TEST(SliderCard, NotchesOfOneBuildCompoundThroughOnWheel) {
  CardRig r;
  // Both notches are handled in one build. The second starts from what the handler wrote for the
  // first, so 50 becomes 55 and then 60. If onWheel did not store the value, both notches would
  // start from 50.
  r.applyWheel = true;
  r.show();
  r.wheel(-1);
  r.wheel(-1);
  r.show();
  EXPECT_EQ(r.wheeled, (std::vector<double>{55, 60}));
}

// ---------------------------------------------------------------------------
// statTile, legend
// ---------------------------------------------------------------------------

TEST(StatTile, MutedLabelLineOverABigTabularValueInAGrowingCard) {
  Rig r;
  // The two values differ in length, so equal card widths show that the tiles share the row's
  // space evenly rather than follow their content.
  r.build([](Context& c) {
    c.beginRow().gap(10).width(400);
    ui::statTile(c, "今日亮屏", "1 小时 2 分", "sun");
    ui::statTile(c, "今日使用", "0 分钟", "keyboard");
    c.end();
  });
  const DrawCommand* label = r.text("今日亮屏");
  const DrawCommand* value = r.text("1 小时 2 分");
  ASSERT_TRUE(label && value) << r.dump();
  EXPECT_EQ(label->color, ui::kMutedColor);
  EXPECT_EQ(label->style.size, 10);
  EXPECT_EQ(label->style.weight, 500);
  EXPECT_EQ(value->color, ui::kTextColor);
  EXPECT_EQ(value->style.size, 22);
  EXPECT_EQ(value->style.weight, 600);
  EXPECT_TRUE(value->style.tabular);
  EXPECT_GT(value->rect.y, label->rect.y);
  auto icons = r.find(Kind::kPath, [](const DrawCommand&) { return true; });
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[0]->rect.w, 10);
  EXPECT_EQ(icons[0]->color, ui::kMutedColor);
  // The two cards share the row: 400 less the gap, halved.
  auto cards = r.find(Kind::kBorder, [](const DrawCommand& c) { return c.radius == 18; });
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0]->rect.w, 195);
  EXPECT_EQ(cards[1]->rect.w, 195);
}

TEST(Legend, ASwatchOfTheColourBeforeItsLabel) {
  Rig r;
  // A colour that nothing else in this build uses, so the swatch can be found by it.
  constexpr Color kSwatch = Color::hex(0x8ee9e14d);
  r.build([&](Context& c) { ui::legend(c, "亮屏", kSwatch); });
  auto swatches = r.find(Kind::kFill, [&](const DrawCommand& c) { return c.color == kSwatch; });
  ASSERT_EQ(swatches.size(), 1u) << r.dump();
  EXPECT_EQ(swatches[0]->rect.w, 8);
  EXPECT_EQ(swatches[0]->rect.h, 8);
  EXPECT_EQ(swatches[0]->radius, 2);
  const DrawCommand* label = r.text("亮屏");
  ASSERT_TRUE(label);
  EXPECT_EQ(label->style.size, 9);
  EXPECT_EQ(label->color, ui::kMutedColor);
  EXPECT_EQ(label->rect.x, swatches[0]->rect.right() + 4);
}

TEST(ChipText, IsAButtonNamedByItsText) {
  Rig r;
  int clicks = 0;
  auto build = [&](Context& c) {
    if (ui::chipText(c, "144 Hz", false)) clicks++;
  };
  r.build(build);
  const toolkit::AccessibleNode* chip = r.access("144 Hz");
  ASSERT_TRUE(chip);
  EXPECT_EQ(chip->role, toolkit::AccessibleNode::Role::kButton);
  // Tab moves the focus to the chip and Space activates it. Both are fed before a single build,
  // which reports one click, just as for the pointer.
  r.ctx.feed(InputEvent::keyPress(toolkit::Key::kTab));
  r.ctx.feed(InputEvent::keyPress(toolkit::Key::kSpace));
  r.build(build);
  EXPECT_EQ(clicks, 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// The toolkit's own controls under the panel theme
// ---------------------------------------------------------------------------

namespace ui {
namespace {

TEST(PanelControls, TheToolkitControlsTakeThePanelColours) {
  using Build = std::function<void(Context&)>;
  // The cases hold references to these locals. The events fed are Tab presses, which move the
  // focus and leave the values alone, so the two cases that share the off switch do not affect
  // each other.
  bool off = false, on = true;
  std::string host = "127.0.0.1";
  int minutes = 7 * 60;
  int scene = 0;
  const std::vector<std::string> scenes = {"日间", "夜间"};
  const struct {
    const char* name;
    Build build;
    bool focus;  // Tab to it first
    // Each entry needs at least one command of that kind and colour. Order, count and further
    // commands are not checked. The colours are written out as numbers, so a change to the theme
    // shows up here.
    std::vector<std::pair<Kind, uint32_t>> want;
  } cases[] = {
      {"switch off",
       [&](Context& c) { c.switchControl(off); },
       false,
       {{Kind::kFill, 0xe4f6ff14}, {Kind::kBorder, 0xe8f9ff33}, {Kind::kFill, 0xf3f9ffff}}},
      {"switch on",
       [&](Context& c) { c.switchControl(on); },
       false,
       {{Kind::kFill, 0x8ee9e1ff}, {Kind::kFill, 0x0e2a34ff}}},
      {"text input",
       [&](Context& c) { c.textInput(host); },
       false,
       {{Kind::kFill, 0xe4f6ff14}, {Kind::kBorder, 0xe8f9ff33}, {Kind::kText, 0xf3f9ffff}}},
      {"text input being edited",
       [&](Context& c) { c.textInput(host); },
       true,
       {{Kind::kBorder, 0x8ee9e1ff}, {Kind::kBorder, 0x8ee9e1cc}}},
      {"time input",
       [&](Context& c) { c.timeInput(minutes); },
       false,
       {{Kind::kFill, 0xe4f6ff14}, {Kind::kBorder, 0xe8f9ff33}, {Kind::kText, 0xf3f9ffff}}},
      {"select",
       [&](Context& c) { c.select(scene, scenes); },
       false,
       {{Kind::kFill, 0xe4f6ff14}, {Kind::kBorder, 0xe8f9ff33}, {Kind::kLine, 0xcddfebff}}},
      {"focused switch", [&](Context& c) { c.switchControl(off); }, true, {{Kind::kBorder, 0x8ee9e1cc}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    auto build = [&](Context& ctx) {
      // The key gives the control the same identity in both builds, so the focus set by Tab is
      // still its own in the second one.
      ctx.key("control");
      c.build(ctx);
    };
    r.build(build);
    if (c.focus) {
      r.ctx.feed(InputEvent::keyPress(toolkit::Key::kTab));
      r.build(build);
    }
    for (const std::pair<Kind, uint32_t>& w : c.want) {
      const Kind kind = w.first;
      const uint32_t color = w.second;
      auto found = r.find(kind, [&](const DrawCommand& d) { return d.color == Color::hex(color); });
      EXPECT_FALSE(found.empty()) << "no " << int(kind) << " in " << hex(Color::hex(color));
    }
  }
}

TEST(PanelControls, TheThemeRadiusRoundsTheFields) {
  Rig r;
  std::string text;
  r.build([&](Context& c) { c.textInput(text); });
  // The field's background colour is the same one the table above expects for a text input.
  auto fields = r.find(Kind::kFill, [](const DrawCommand& d) { return d.color == Color::hex(0xe4f6ff14); });
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0]->radius, 10);
  EXPECT_EQ(fields[0]->rect.h, 32) << "8 spacing units";
}

}  // namespace
}  // namespace ui
