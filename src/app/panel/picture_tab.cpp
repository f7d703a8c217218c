// "画面": the brightness link of several monitors, a slider card per
// picture control the monitor answered, software dimming with warmth,
// automatic day/night switching, the LAN remote and the shortcut settings. Most controls edit the settings in place and
// then call a store operation, or only mark the settings dirty for the next save.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/panel/tabs.h"
#include "base/strings.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/widgets.h"

namespace app {

namespace {

// The wheel-step slider's lower end; its upper one is what the settings accept.
constexpr double kWheelStepLow = 1;

void hint(toolkit::Context& ctx, std::string_view text) { ctx.text(text).fontSize(10).textColor(ui::kMutedColor); }

// A card's first row: a label taking the free width and a switch bound to
// `on`. Returns whether the switch changed.
bool switchRow(toolkit::Context& ctx, std::string_view text, std::string_view key, bool& on, std::string_view label) {
  ctx.beginRow().gap(8);
  ctx.text(text).fontSize(12).grow();
  ctx.key(key);
  const bool changed = ctx.switchControl(on).label(std::string(label)).changed();
  ctx.end();
  return changed;
}

const std::vector<std::string>& sceneNames() {
  static const std::vector<std::string> kNames = [] {
    std::vector<std::string> out;
    for (const Scene& sc : kScenePresets) out.emplace_back(sc.name);
    return out;
  }();
  return kNames;
}

// One period of automatic switching: its start time and its scene. Returns
// whether either changed.
bool periodRow(toolkit::Context& ctx, std::string_view key, std::string_view label, schedule::ClockTime& start,
               std::string& scene) {
  bool changed = false;
  ctx.key(key);
  ctx.beginRow().gap(8);
  ctx.text(label).fontSize(11).width(56);

  ctx.key(std::string(key) + "-time");
  int minutes = start.minutes();
  if (ctx.timeInput(minutes).label(std::string(label) + "开始").changed()) {
    start = schedule::ClockTime{.hour = minutes / 60, .minute = minutes % 60};
    changed = true;
  }
  ctx.spacer();

  const std::vector<std::string>& names = sceneNames();
  int index = -1;
  for (size_t i = 0; i < names.size(); i++)
    if (names[i] == scene) index = int(i);
  ctx.key(std::string(key) + "-scene");
  if (ctx.select(index, names).label(std::string(label) + "场景").width(96).changed() && index >= 0) {
    scene = names[size_t(index)];
    changed = true;
  }
  ctx.end();
  return changed;
}

void softwareCards(Store& s, toolkit::Context& ctx) {
  MonitorControl& shown = s.shown();
  const SoftwareSettings& software = shown.software;
  if (shown.dimmingHeld()) {
    // Kept as it is for when HDR goes off; nothing here could act.
    ctx.key("software-held");
    ui::card(ctx, [&] {
      ui::cardTitle(ctx, "软件调光与色温", "contrast", "HDR");
      hint(ctx, kHDRNoDimming);
    });
    return;
  }
  ui::card(ctx, [&] {
    bool on = software.enabled;
    if (switchRow(ctx, "启用软件调光与色温", "software-enabled", on, "启用软件调光与色温"))
      shown.setSoftwareEnabled(on);
    hint(ctx, "仅在主动调整后应用到所选显示器；选择或检测显示器不会应用 Gamma。");
  });
  if (!software.enabled) return;

  double brightness = software.brightness;
  const ui::SliderCard soft{.key = "soft",
                            .title = "软件调光",
                            .caption = "Gamma · 手动应用",
                            .icon = "contrast",
                            .value = brightness,
                            .lo = kDimmingFloor,
                            .hi = 100,
                            .step = 5,
                            .wheelStep = s.prefs.wheelStep,
                            .onWheel = [&shown](double v) { shown.setSoftBrightness(v); }};
  if (soft.show(ctx)) shown.setSoftBrightness(brightness);

  // No onWheel: a notch over this card scrolls the tab instead.
  double warmth = software.warmth;
  const ui::SliderCard warmthCard{.key = "warmth",
                                  .title = "色温",
                                  .caption = "所选显示器 · 手动应用",
                                  .icon = "thermometer",
                                  .value = warmth,
                                  .lo = 0,
                                  .hi = 100,
                                  .step = 5};
  if (warmthCard.show(ctx)) shown.setWarmth(warmth);

  ctx.key("reset-software");
  if (ui::chipText(ctx, "恢复软件调整", false)) shown.resetSoftware();
}

void lanCard(Store& s, toolkit::Context& ctx) {
  ui::card(ctx, [&] {
    if (switchRow(ctx, "局域网遥控（可选）", "network-enabled", s.prefs.networkEnabled, "启用局域网遥控"))
      s.networkChanged();
    hint(ctx, "默认关闭；仅连接手动输入的 IP，不扫描网络。");
    if (!s.prefs.networkEnabled) return;
    // Every edit drops the link or the attempt made with the old text; the
    // store checks the text only when connecting.
    ctx.key("network-host");
    if (ctx.textInput(s.prefs.networkHost, kMaxAddressChars).label("显示器 IP 地址").changed()) s.networkChanged();
    ctx.key("network-connect");
    if (ui::chipText(ctx, "连接所选显示器", s.lan.link != nullptr)) s.connect();
  });
}

void shortcutsCard(Store& s, toolkit::Context& ctx) {
  ui::card(ctx, [&] {
    ui::cardTitle(ctx, "快捷操作", "keyboard", "");
    hint(ctx, "快捷键修改后重启生效；清空可禁用对应快捷键。");
    struct Row {
      std::string_view label;
      std::string& text;
    };
    const Row rows[] = {
        {"增加亮度", s.prefs.hotkeyUp}, {"降低亮度", s.prefs.hotkeyDown}, {"切换面板", s.prefs.hotkeyToggle}};
    for (const Row& r : rows) {
      ctx.key(r.label);
      ctx.beginRow().gap(8);
      ctx.text(r.label).fontSize(10).width(65);
      // Kept as typed: the shell parses it at the next start.
      ctx.key("key");
      if (ctx.textInput(r.text, kMaxShortcutChars).label(std::string(r.label) + "快捷键").grow().changed())
        s.dirty = true;
      ctx.end();
    }
    ctx.key("shortcut-target");
    ctx.beginRow().gap(8);
    ctx.text("亮度快捷键调节").fontSize(10).grow();
    static const std::vector<std::string> kTargetLabels = [] {
      std::vector<std::string> out;
      for (const ShortcutTargetName& name : kShortcutTargets) out.emplace_back(name.label);
      return out;
    }();
    int target = static_cast<int>(shortcutTargetNamed(s.prefs.shortcutTarget));
    if (ctx.select(target, kTargetLabels).label("亮度快捷键调节").width(140).changed() && target >= 0) {
      s.prefs.shortcutTarget = std::string(kShortcutTargets[static_cast<size_t>(target)].word);
      s.dirty = true;
    }
    ctx.end();
    hint(ctx, base::sprintf("亮度滚轮步长：%.0f%%", s.prefs.wheelStep));
    ctx.key("wheel-step");
    const double keyStep = ui::wholeNumberKeyStep(kWheelStepLow, kWheelStepMax);
    if (ui::roundSlider(ctx, s.prefs.wheelStep, kWheelStepLow, kWheelStepMax, keyStep)
            .label("亮度滚轮步长")
            .changed()) {
      s.prefs.wheelStep = std::clamp(std::round(s.prefs.wheelStep), kWheelStepLow, kWheelStepMax);
      s.dirty = true;
    }
    if (switchRow(ctx, "托盘图标上滚轮调节亮度", "tray-wheel", s.prefs.trayWheel, "托盘图标上滚轮调节亮度"))
      s.dirty = true;
  });
}

// Only with several monitors listed: the link between their brightnesses,
// and while it is on where each one stands from the others.
void linkCard(Store& s, toolkit::Context& ctx) {
  if (s.monitors.size() <= 1) return;
  ui::card(ctx, [&] {
    if (switchRow(ctx, "同步调节", "link", s.prefs.linkBrightness, "同步调节")) s.dirty = true;
    hint(ctx, "调节任一显示器的亮度时，其他显示器随之调到相同的百分比");
    if (!s.prefs.linkBrightness) return;
    hint(ctx, "亮度偏移：让不同的显示器看起来一样亮");
    const double keyStep = ui::wholeNumberKeyStep(-kMaxBrightnessOffset, kMaxBrightnessOffset);
    for (const display::Monitor& m : s.monitors) {
      MonitorControl* control = s.controlOf(m.id());
      if (!control) continue;
      double offset = s.offsetOf(*control);
      ctx.key(m.id());
      ctx.beginRow().gap(8);
      ctx.text(m.name).fontSize(10).width(96);
      ctx.key("offset");
      if (ui::roundSlider(ctx, offset, -kMaxBrightnessOffset, kMaxBrightnessOffset, keyStep)
              .label(m.name + " 亮度偏移")
              .grow()
              .changed()) {
        s.setOffset(*control, offset);
      }
      const double kept = s.offsetOf(*control);
      ctx.text(kept > 0 ? base::sprintf("+%.0f", kept) : base::sprintf("%.0f", kept)).width(30).fontSize(11).tabular();
      ctx.end();
    }
  });
}

}  // namespace

void picture(Store& s, toolkit::Context& ctx) {
  linkCard(s, ctx);
  for (size_t i = 0; i < s.shown().controls.size(); i++) hardwareControl(s, ctx, i);
  softwareCards(s, ctx);
  autoSwitch(s, ctx);
  lanCard(s, ctx);
  shortcutsCard(s, ctx);
}

void hardwareControl(Store& s, toolkit::Context& ctx, size_t index) {
  MonitorControl& shown = s.shown();
  const Control& c = shown.controls[index];
  const int max = c.max;
  const uint8_t code = c.code;
  double value = c.value;
  const ui::SliderCard card{
      .key = "ddc-" + c.name,
      .title = c.name,
      .caption = "硬件 · DDC/CI",
      .icon = "sliders",
      .value = value,
      .lo = 0,
      .hi = double(max),
      .step = 1,
      .keyStep = ui::wholeNumberKeyStep(0, max),
      // A maximum of 0 is a monitor that cannot say; never divide by it.
      .format = [max](double v) { return max == 0 ? std::string("—") : ui::percent(percentOf(v, max)); },
      .footer =
          [&s, &shown, code](toolkit::Context& cx) {
            controlStatus(s, shown, cx, code, "");
            if (code != kContrast) return;
            cx.beginRow().gap(8);
            cx.text("固定到首页").fontSize(10).textColor(ui::kMutedColor).grow();
            cx.key("pin-contrast");
            if (cx.switchControl(s.prefs.pinContrast).label("首页显示对比度").changed()) s.dirty = true;
            cx.end();
          },
  };
  if (card.show(ctx)) shown.setControl(index, value);
}

void autoSwitch(Store& s, toolkit::Context& ctx) {
  ui::card(ctx, [&] {
    ctx.beginRow().gap(6);
    ui::icon(ctx, "clock").fontSize(13);
    ctx.text("自动切换").fontSize(12).fontWeight(600).grow();
    ctx.key("auto");
    const bool toggled = ctx.switchControl(s.prefs.autoSwitch).label("启用自动切换").changed();
    ctx.end();
    if (toggled) s.autoChanged();
    if (!s.prefs.autoSwitch) {
      hint(ctx, "按时间在白天和夜晚的场景之间切换");
      return;
    }
    bool changed = periodRow(ctx, "day", "白天", s.schedule.dayStart, s.prefs.dayScene);
    changed = periodRow(ctx, "night", "夜晚", s.schedule.nightStart, s.prefs.nightScene) || changed;
    if (changed) s.autoChanged();
    hint(ctx, s.autoStatus());
  });
}

}  // namespace app
