// "概览": the hardware brightness as the big card, the pinned contrast, the
// monitor's volume, the scene buttons and the input sources, or a hint when
// no hardware brightness could be read. Controls move a copy of the value
// and hand it to the operation that sends it, which takes the value before
// from its own state; the monitor's control coalesces a drag's stream of
// calls. A build that acted asks for one more,
// since it still showed the state from before: the click may have arrived in
// a frame the panel asked for itself, after which it asks for none.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/panel/tabs.h"
#include "base/strings.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/widgets.h"

namespace app {

namespace {

constexpr toolkit::Color kCompactTop = toolkit::Color::hex(0xeffbff1a);
constexpr toolkit::Color kCompactBottom = toolkit::Color::hex(0xd4edff09);
constexpr toolkit::Color kSceneActive = ui::kAccent.scaled(0.18f);

constexpr const char* kReconnecting = "正在重新连接…";
constexpr const char* kHint = "尚未读取到硬件亮度。请检查 DDC/CI 开关或重新检测。\n软件调光可在高级设置手动启用。";
// What a control without a usable maximum shows instead of a percentage.
constexpr const char* kNoValue = "—";

// The control's name in the retry button's accessible label.
std::string_view controlName(uint8_t code) {
  switch (code) {
    case kBrightness: return "亮度";
    case kContrast: return "对比度";
    case kVolume: return "音量";
    default: return "";
  }
}

// The brightness card of one monitor: its backlight or, without one, its
// software dimming. `title` empty: the single monitor's card as it always
// was; otherwise the card names its monitor.
void brightnessCard(Store& s, toolkit::Context& ctx, MonitorControl& control, const std::string& title,
                    const std::string& caption) {
  const double wheelStep = s.prefs.wheelStep;
  const std::string wheelHint = base::sprintf("滚轮调节 · 每次 %.0f%%", wheelStep);
  const bool backlight = control.hasBrightness;
  MonitorControl* target = &control;
  double value = control.effectiveBrightness();
  // A key moves a backlight on a coarse scale (0 to 50, say) by at least
  // one of its device units, and a step button by at least as much.
  const int maximum = control.maximumOf(kBrightness);
  double keyStep = backlight && maximum > 0 ? std::max(1.0, percentOf(1, maximum)) : 0;
  // A panel's own backlight moves by its levels' spacing (11 levels: 10%).
  if (control.backlit && control.backlight.levels.levels().size() > 1)
    keyStep = std::max(1.0, 100.0 / double(control.backlight.levels.levels().size() - 1));
  const ui::SliderCard card{
      .key = "backlight",
      .title = title.empty() ? std::string("亮度") : title,
      .label = title.empty() ? std::string() : "亮度 · " + title,
      .caption = caption,
      .icon = "sun",
      .value = value,
      .lo = backlight ? 0.0 : kDimmingFloor,
      .hi = 100,
      .step = std::max(5.0, keyStep),
      .keyStep = keyStep,
      .format = ui::percent,
      .wheelStep = wheelStep,
      // Runs within this build, while the card is built.
      .onWheel =
          [&s, &ctx, target](double v) {
            s.stepBrightness(*target, v - target->effectiveBrightness());
            ctx.requestFrame();
          },
      .primary = true,
      .footer =
          [&s, target, backlight, &wheelHint](toolkit::Context& c) {
            if (backlight) {
              controlStatus(s, *target, c, kBrightness, wheelHint);
            } else {
              c.key("status-soft");
              c.beginRow().minHeight(20);
              c.text(wheelHint).fontSize(10).textColor(ui::kMutedColor).grow();
              c.end();
            }
          },
  };
  if (card.show(ctx)) {
    s.moveBrightness(control, value);
    ctx.requestFrame();
  }
}

// The card of a monitor whose only brightness is dimming held back by HDR:
// no slider that could not act, and why.
void heldCard(toolkit::Context& ctx, const std::string& title, const std::string& caption) {
  ctx.key("dimming-held");
  ui::card(ctx, [&] {
    ui::cardTitle(ctx, title, "sun", caption);
    ctx.text(kHDRNoDimming).fontSize(10).textColor(ui::kMutedColor);
  });
}

// A card's caption: the connection, the kind of brightness and HDR when on.
std::string cardCaption(const display::Monitor& m, std::string_view kind, bool named) {
  std::string caption = named && !m.connection.empty() ? m.connection + " · " + std::string(kind) : std::string(kind);
  if (m.hdr) caption += " · HDR";
  return caption;
}

// With several monitors listed, a card per monitor with a brightness, in
// display order, each keyed by its monitor so that a card's drag or focus
// stays with it when another comes or goes.
void brightnessCards(Store& s, toolkit::Context& ctx) {
  if (s.monitors.size() <= 1) {
    // The panel's own backlight names where it comes from: "内置 · 系统背光".
    if (s.shown().hasBrightness)
      brightnessCard(s, ctx, s.shown(), "",
                     s.shown().backlit ? cardCaption(s.shown().monitor, "系统背光", true)
                                       : cardCaption(s.shown().monitor, "硬件背光", false));
    return;
  }
  int number = 0;
  for (const display::Monitor& m : s.monitors) {
    ++number;
    MonitorControl* control = s.controlOf(m.id());
    if (!control || !control->hasAnyBrightness()) continue;
    const char* kind = control->backlit ? "系统背光" : control->hasBrightness ? "硬件背光" : "软件调光";
    const std::string caption = cardCaption(m, kind, true);
    const std::string title = std::to_string(number) + " · " + m.name;
    ctx.key(m.id());
    ctx.beginColumn();
    if (!control->hasBrightness && control->dimmingHeld()) {
      heldCard(ctx, title, caption);
    } else {
      brightnessCard(s, ctx, *control, title, caption);
    }
    ctx.end();
  }
}

}  // namespace

void overview(Store& s, toolkit::Context& ctx) {
  brightnessCards(s, ctx);
  MonitorControl& shown = s.shown();

  if (s.prefs.pinContrast) {
    for (size_t i = 0; i < shown.controls.size(); i++) {
      if (shown.controls[i].code != kContrast) continue;
      double value = shown.controls[i].value;
      compactControl(s, ctx, "contrast", "对比度", "contrast", value, shown.controls[i].max, kContrast,
                     [&shown, &value, i] { shown.setControl(i, value); });
    }
  }

  if (s.volumeOf(shown).available) volume(s, ctx);

  // Scenes on dimming that HDR holds back could do nothing.
  if (shown.hasBrightness || (shown.software.enabled && !shown.dimmingHeld())) scenes(s, ctx);

  if (!s.sourcesOf(shown).empty()) {
    // A copy: choosing an input may replace the store's list.
    const std::vector<mitv::Source> list = s.sourcesOf(shown);
    const int64_t current = s.inputOf(shown);
    std::optional<mitv::Source> chosen;
    ui::card(ctx, [&] {
      ui::cardTitle(ctx, "输入源", "plug", s.inputChannelOf(shown));
      ctx.beginGrid(4).gap(6);
      for (const mitv::Source& src : list) {
        ctx.key(src.id);
        if (ui::choiceChip(ctx, src.name, src.id == current)) chosen = src;
      }
      ctx.end();
    });
    // Also for the selected chip: a click asks the device again.
    if (chosen) {
      s.selectInput(shown, chosen->id, chosen->name);
      ctx.requestFrame();
    }
  }

  // Withheld while the first probe runs, so that it does not flash up
  // before the monitor has answered; a lost channel is being sought again.
  if (!shown.hasBrightness && !shown.probingFirst()) {
    ctx.text(shown.reconnecting() ? kReconnecting : kHint).width(334).fontSize(10).textColor(ui::kMutedColor);
    // The hint's way to software dimming is closed while HDR is on.
    if (shown.dimmingHeld()) ctx.text(kHDRNoDimming).fontSize(10).textColor(ui::kMutedColor);
  }
}

void volume(Store& s, toolkit::Context& ctx) {
  MonitorControl& shown = s.shown();
  // In the device's units, as contrast: a key moves it by one of them.
  const VolumeOnShow on = s.volumeOf(shown);
  const int maximum = on.maximum;
  double value = maximum > 0 ? on.percent * maximum / 100 : 0;
  compactControl(s, ctx, "volume", "显示器音量", "volume", value, maximum, kVolume,
                 [&s, &shown, &value, maximum] { s.setVolume(shown, percentOf(value, maximum)); });
}

void compactControl(Store& s, toolkit::Context& ctx, std::string_view key, std::string_view title,
                    std::string_view iconName, double& value, double maximum, uint8_t code,
                    const std::function<void()>& change) {
  ctx.key(std::string(key) + "-card");
  ctx.beginColumn()
      .padding(12)
      .gap(5)
      .radius(16)
      .gradient(145, kCompactTop, kCompactBottom)
      .border(0.7f, ui::kHairline);
  ctx.beginRow().gap(8);
  ui::icon(ctx, iconName).fontSize(13).textColor(ui::kMutedColor);
  ctx.text(code == kVolume ? "音量" : title).fontSize(11).fontWeight(500);
  ctx.key(key);
  // With no range above 0 the slider ignores the pointer, so the value is
  // never divided by a zero maximum.
  if (ui::roundSlider(ctx, value, 0, maximum, ui::wholeNumberKeyStep(0, maximum))
          .label(std::string(title))
          .grow()
          .changed()) {
    change();
    ctx.requestFrame();
  }
  const std::string shown = maximum > 0 ? base::sprintf("%.0f%%", percentOf(value, maximum)) : kNoValue;
  ctx.text(shown).width(37).fontSize(13).fontWeight(600).tabular();
  ctx.end();
  controlStatus(s, s.shown(), ctx, code, "");
  ctx.end();
}

std::string statusText(const FeedbackView& f) {
  switch (f.outcome) {
    case Outcome::kNone: return "";
    case Outcome::kAdjusting: return base::sprintf("正在调整 · 目标 %.0f%%", f.percent);
    case Outcome::kSent: return base::sprintf("已发送 · 目标 %.0f%% · 待读回确认", f.percent);
    case Outcome::kUnconfirmed: return base::sprintf("已发送 · 目标 %.0f%% · 未能读回确认", f.percent);
    case Outcome::kDiffers: return base::sprintf("设备返回 %.0f%%", f.percent);
    case Outcome::kFailed: return kFailedLabel;
    case Outcome::kApplied: return kAppliedLabel;
  }
  return "";
}

void controlStatus(Store& s, MonitorControl& control, toolkit::Context& ctx, uint8_t code,
                   std::string_view defaultText) {
  const FeedbackView f = s.feedbackOf(control, code);
  ctx.key(base::sprintf("status-%02x", code));
  ctx.beginRow().minHeight(20).gap(6);
  if (f.pending) ctx.spinner().size(10, 10);
  const std::string status = statusText(f);
  ctx.text(f.outcome == Outcome::kNone ? defaultText : std::string_view(status))
      .fontSize(10)
      .textColor(ui::kMutedColor)
      .grow();
  bool retry = false;
  if (f.retry) {
    toolkit::El b = ctx.beginBox()
                        .padding(0, 5)
                        .minHeight(20)
                        .center()
                        .radius(5)
                        .cursor(toolkit::Cursor::kHand)
                        .label("重试" + std::string(controlName(code)))
                        .button();
    ctx.text("重试").fontSize(10).textColor(ui::kAccent);
    ctx.end();
    retry = b.clicked();
  }
  ctx.end();
  if (retry) {
    s.retry(control, code);
    ctx.requestFrame();
  }
}

void scenes(Store& s, toolkit::Context& ctx) {
  MonitorControl& shown = s.shown();
  const Scene* chosen = nullptr;
  ctx.beginColumn().gap(7);
  ctx.text("场景").fontSize(10).textColor(ui::kMutedColor);
  ctx.beginRow().gap(6);
  for (const Scene& scene : kScenePresets) {
    ctx.key(scene.name);
    toolkit::El b = ctx.beginRow()
                        .grow()
                        .height(32)
                        .gap(5)
                        .center()
                        .radius(16)
                        .cursor(toolkit::Cursor::kHand)
                        .border(0.7f, ui::kHairline)
                        .label(std::string(scene.name))
                        .button()
                        .selectable(shown.isActive(scene.id));
    if (shown.isActive(scene.id)) {
      b.background(kSceneActive).textColor(ui::kAccent);
    } else {
      b.background(ui::kWashColor);
    }
    ui::icon(ctx, scene.icon).fontSize(11);
    ctx.text(scene.name).fontSize(10).fontWeight(500);
    ctx.end();
    if (b.clicked()) chosen = &scene;
  }
  ctx.end();
  ctx.end();
  // After the row, so that this build shows one state throughout.
  if (chosen) {
    shown.apply(chosen->id);
    ctx.requestFrame();
  }
}

}  // namespace app
