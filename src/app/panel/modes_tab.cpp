// "分辨率": the refresh rates of the current size as chips, and the sizes as
// a scaled and a standard list. Every click switches the mode at once through
// the store, which reports the outcome in its notice.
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

// The rate that picks each size's representative mode when nothing is current.
constexpr int64_t kDefaultRate = 60;

constexpr toolkit::Color kRowHover = toolkit::Color::hex(0xffffff0d);

std::string hertz(int64_t rate) { return base::sprintf("%lld Hz", static_cast<long long>(rate)); }

std::string detailOf(const display::Mode& m) {
  if (m.hiDPI()) {
    return base::sprintf("渲染 %lld×%lld", static_cast<long long>(m.pixelWidth), static_cast<long long>(m.pixelHeight));
  }
  return hertz(m.refreshRate);
}

}  // namespace

void modes(Store& s, toolkit::Context& ctx) {
  const int64_t rate = s.modes.hasCurrent ? s.modes.current.refreshRate : kDefaultRate;
  // Copies: applying a mode re-reads the store's lists. Without a current
  // mode there is no size to offer rates of.
  const std::vector<display::Mode> rates =
      s.modes.hasCurrent ? display::refreshRates(s.modes.modes, s.modes.current) : std::vector<display::Mode>();
  const std::vector<display::Mode> scaled = display::resolutions(s.modes.modes, true, rate);
  const std::vector<display::Mode> standard = display::resolutions(s.modes.modes, false, rate);

  if (rates.size() > 1) {
    std::optional<display::Mode> chosen;
    ui::card(ctx, [&] {
      ui::cardTitle(ctx, "刷新率", "gauge", s.modes.current.title());
      ctx.beginGrid(4).gap(6);
      for (const display::Mode& m : rates) {
        ctx.key(m.id());
        if (ui::choiceChip(ctx, hertz(m.refreshRate), m.refreshRate == rate)) chosen = m;
      }
      ctx.end();
    });
    // After the card, so that the rest of this build still shows one state.
    if (chosen) s.applyMode(*chosen);
  }
  resolutions(s, ctx, "HiDPI（清晰）", "zoom", scaled);
  resolutions(s, ctx, "标准", "layers", standard);
}

void resolutions(Store& s, toolkit::Context& ctx, std::string_view title, std::string_view iconName,
                 const std::vector<display::Mode>& list) {
  if (list.empty()) return;
  const std::string currentKey = s.modes.hasCurrent ? s.modes.current.sizeKey() : std::string();
  std::optional<display::Mode> chosen;
  ctx.key(title);
  ui::card(ctx, [&] {
    ui::cardTitle(ctx, title, iconName, base::sprintf("%d 种", int(list.size())));
    ctx.beginColumn().gap(4);
    for (const display::Mode& m : list) {
      const bool current = s.modes.hasCurrent && m.sizeKey() == currentKey;
      const std::string detail = detailOf(m);
      ctx.key(m.id());
      toolkit::El row = ctx.beginRow()
                            .height(28)
                            .padding(0, 9)
                            .gap(8)
                            .radius(8)
                            .cursor(toolkit::Cursor::kHand)
                            .label(m.title() + " · " + detail)
                            .button()
                            .selectable(current);
      if (current) {
        row.background(ui::kAccent.scaled(0.14f));
      } else if (row.hovered()) {
        row.background(kRowHover);
      }
      toolkit::El name = ctx.text(m.title()).fontSize(12).tabular().grow();
      if (current) name.fontWeight(600);
      ctx.text(detail).fontSize(10).textColor(ui::kMutedColor);
      // Always there, so that every row keeps the same layout.
      ui::icon(ctx, "check").fontSize(10).textColor(ui::kAccent).opacity(current ? 1 : 0);
      ctx.end();
      if (row.clicked()) chosen = m;
    }
    ctx.end();
  });
  if (chosen) s.applyMode(*chosen);
}

}  // namespace app
