// The views of the panel's tabs, called by the panel's content area inside
// its column. Each adds its elements to the current parent and reads and
// calls the operations of the store and of the monitor's control it names,
// on the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/store.h"
#include "display/modes.h"
#include "ui/toolkit/context.h"

namespace app {

// ---- "概览" (overview_tab.cpp) ---------------------------------------------

// Brightness (a card per monitor once several are listed), then the
// selected monitor's pinned contrast, volume, scenes and inputs, each when
// there is something to show; otherwise a hint.
void overview(Store& s, toolkit::Context& ctx);
// The monitor's volume as a compact control.
void volume(Store& s, toolkit::Context& ctx);
// A one-row slider card over `value` from 0 to `maximum`, showing the
// percentage of the maximum ("—" without a maximum above 0) and the status
// row of the selected monitor's `code`; `change` is called after the slider
// changed the value.
void compactControl(Store& s, toolkit::Context& ctx, std::string_view key, std::string_view title,
                    std::string_view iconName, double& value, double maximum, uint8_t code,
                    const std::function<void()>& change);
// The status row of one of that monitor's hardware controls: a spinner while
// a request is in flight, the adjustment's status text (or `defaultText`)
// and a retry button after a failure.
void controlStatus(Store& s, MonitorControl& control, toolkit::Context& ctx, uint8_t code,
                   std::string_view defaultText);
// The status text of an adjustment's outcome, its percent without decimals;
// empty for Outcome::kNone.
std::string statusText(const FeedbackView& f);
inline constexpr const char* kFailedLabel = "调整失败 · 可重试";
inline constexpr const char* kAppliedLabel = "已应用";
// The four scene buttons, the active one highlighted.
void scenes(Store& s, toolkit::Context& ctx);

// ---- "画面" (picture_tab.cpp) -------------------------------------------------

// The picture controls, software dimming, automatic switching, the LAN
// remote and the shortcuts, each block under its condition.
void picture(Store& s, toolkit::Context& ctx);
// The slider card of the selected monitor's `controls[index]`.
void hardwareControl(Store& s, toolkit::Context& ctx, size_t index);
// The automatic day/night switching card.
void autoSwitch(Store& s, toolkit::Context& ctx);

// ---- "分辨率" (modes_tab.cpp) ----------------------------------------------

// The rate chips of the current size, then the scaled and the standard sizes.
void modes(Store& s, toolkit::Context& ctx);
// One card listing sizes, the current one highlighted and checked; a click on
// a row applies its mode. An empty list adds nothing.
void resolutions(Store& s, toolkit::Context& ctx, std::string_view title, std::string_view iconName,
                 const std::vector<display::Mode>& list);

// ---- "屏幕时间" (activity_tab.cpp) -----------------------------------------

// Today's two tiles and the last seven days as a bar chart.
void activity(Store& s, toolkit::Context& ctx);
// One day of the chart: the awake bar with the active bar over it, scaled so
// that `scale` seconds fill the area, and the day's label. `today` decides
// which date reads 今天.
void dayBar(toolkit::Context& ctx, std::string_view date, int64_t awake, int64_t active, bool isToday, int64_t scale,
            std::chrono::local_days today);
// "%d 分钟" below an hour, otherwise "%d 小时 %d 分"; whole minutes, rounded down.
std::string duration(int64_t seconds);
// "今天" for `today`, otherwise the weekday's name (周日 … 周六); empty for
// text that is not a calendar date written "2026-12-24".
std::string weekday(std::string_view date, std::chrono::local_days today);
// The same against today's local date.
std::string weekday(std::string_view date);

}  // namespace app
