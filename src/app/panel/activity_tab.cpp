// "屏幕时间": today's awake and active time as two tiles, and the last seven
// days as a bar chart with its daily average. It only reads the store.
#include <algorithm>
#include <string>

#include "app/panel/tabs.h"
#include "base/strings.h"
#include "ui/palette.h"
#include "ui/widgets.h"

namespace app {

namespace {

// The chart's scale never drops below an hour, so short days stay short.
constexpr int64_t kScaleFloor = 3600;
constexpr float kBarArea = 110;
constexpr toolkit::Color kBarAreaFill = toolkit::Color::hex(0xffffff0f);
constexpr toolkit::Color kAwakeBar = ui::kAccent.scaled(0.3f);

constexpr const char* kWeekdays[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};

// The empty text has to be refused explicitly, since all_of is true for it.
bool digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects text that digits() has accepted and does not guard against overflow; weekday passes at
// most four digits.
int number(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

std::chrono::local_days todayNow() { return std::chrono::floor<std::chrono::days>(usage::systemClock()()); }

}  // namespace

// Whole minutes, rounded down: 3599 gives 59 分钟, 3600 gives 1 小时 0 分, and 7385 gives 123 minutes,
// shown as 2 小时 3 分.
std::string duration(int64_t seconds) {
  // A damaged usage file may hold a negative count; it reads as nothing.
  const int64_t m = std::max<int64_t>(seconds, 0) / 60;
  if (m < 60) return base::sprintf("%lld 分钟", static_cast<long long>(m));
  return base::sprintf("%lld 小时 %lld 分", static_cast<long long>(m / 60), static_cast<long long>(m % 60));
}

std::string weekday(std::string_view date, std::chrono::local_days today) {
  // The length is checked first, which keeps the two index reads and the fixed substr offsets in
  // range.
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return {};
  const std::string_view y = date.substr(0, 4), mo = date.substr(5, 2), d = date.substr(8, 2);
  if (!digits(y) || !digits(mo) || !digits(d)) return {};
  const std::chrono::year_month_day ymd{std::chrono::year(number(y)), std::chrono::month(unsigned(number(mo))),
                                        std::chrono::day(unsigned(number(d)))};
  // Digits alone can still name a day that does not exist, such as 2026-02-30; that is refused
  // here, before the conversion to a day count.
  if (!ymd.ok()) return {};
  const std::chrono::local_days day{ymd};
  if (day == today) return "今天";
  // c_encoding counts from 0 for Sunday, so kWeekdays has to begin with 周日. For example,
  // 2026-12-24 is a Thursday, encoded as 4, which gives 周四.
  return kWeekdays[std::chrono::weekday(day).c_encoding()];
}

std::string weekday(std::string_view date) { return weekday(date, todayNow()); }

void dayBar(toolkit::Context& ctx, std::string_view date, int64_t awake, int64_t active, bool isToday, int64_t scale,
            std::chrono::local_days today) {
  // A string_view need not end in a null character, so the date is passed with its length.
  const std::string tip = base::sprintf("%.*s  亮屏 %s · 使用 %s", int(date.size()), date.data(),
                                        duration(awake).c_str(), duration(active).c_str());
  // The column stretches the bar area to its width; the label row centres.
  ctx.beginColumn().grow().gap(6).tooltip(tip).label(tip);
  ctx.beginBox().height(kBarArea).radius(4).background(kBarAreaFill);
  // Both bars stand on the bottom edge of the same area, so the order matters: awake is drawn
  // first and active over it.
  for (const auto& [seconds, color] : {std::pair{awake, kAwakeBar}, std::pair{active, ui::kAccent}}) {
    // With the scale at its floor of 3600, a day of 1800 seconds fills half the area, 55 of 110.
    // The caller's floor also keeps the divisor above zero.
    const float h = float(seconds) * kBarArea / float(scale);
    ctx.beginBox().absolute().left(0).right(0).bottom(0).height(h).radius(4).background(color);
    ctx.end();
  }
  ctx.end();
  ctx.beginRow().justify(toolkit::Align::kCenter);
  toolkit::El label = ctx.text(weekday(date, today)).fontSize(9).textColor(ui::kMutedColor);
  if (isToday) label.fontWeight(700).textColor(ui::kAccent);
  ctx.end();
  ctx.end();
}

void activity(Store& s, toolkit::Context& ctx) {
  // Without this return, back() below would be called on an empty list, which is undefined.
  if (s.screenTime.usage.empty()) return;
  const usage::Day& last = s.screenTime.usage.back();
  int64_t peak = kScaleFloor;
  for (const usage::Day& d : s.screenTime.usage) peak = std::max(peak, d.awake);
  // Follows the tracker's clock when one is set, so that the labels and the tracker agree on the
  // date.
  const std::chrono::local_days today =
      s.screenTime.tracker.now ? std::chrono::floor<std::chrono::days>(s.screenTime.tracker.now()) : todayNow();

  ctx.beginRow().gap(10);
  ui::statTile(ctx, "今日亮屏", duration(last.awake), "sun");
  ui::statTile(ctx, "今日使用", duration(last.active), "keyboard");
  ctx.end();

  ui::card(ctx, [&] {
    ui::cardTitle(ctx, "最近 7 天", "calendar", "日均 " + duration(usage::averageAwake(s.screenTime.usage)));
    ctx.beginRow().gap(8).align(toolkit::Align::kEnd);
    for (const usage::Day& d : s.screenTime.usage) {
      ctx.key(d.day);
      // The highlight marks the last recorded day, the same one the tiles show, while the label's
      // text is worked out from `today`.
      dayBar(ctx, d.day, d.awake, d.active, d.day == last.day, peak, today);
    }
    ctx.end();
    ctx.beginRow().gap(12);
    ui::legend(ctx, "亮屏", kAwakeBar);
    ui::legend(ctx, "有键鼠操作", ui::kAccent);
    ctx.end();
  });

  ctx.text("亮屏：显示器点亮的时长；使用：两分钟内有键盘或鼠标操作的时长。Vexo 运行时才会记录。")
      .fontSize(10)
      .textColor(ui::kMutedColor);
}

}  // namespace app
