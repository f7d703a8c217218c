// The overview placeholder until its view is written, and the status row the
// overview and picture tabs share.
#include "app/panel/tabs.h"

#include "base/strings.h"
#include "ui/palette.h"

namespace app {

namespace {

std::string_view controlName(uint8_t code) {
  switch (code) {
    case kBrightness: return "亮度";
    case kContrast: return "对比度";
    case kVolume: return "音量";
    default: return "";
  }
}

}  // namespace

// TODO(overview tab): brightness card, scenes, inputs and volume.
void overview(Store&, toolkit::Context&) {}

void controlStatus(Store& s, toolkit::Context& ctx, uint8_t code, std::string_view defaultText) {
  const FeedbackView fb = s.controlFeedback(code);
  ctx.key(base::sprintf("status-%02x", unsigned(code)));
  ctx.beginRow().minHeight(20).gap(6);
  if (fb.pending) ctx.spinner().size(10, 10);
  ctx.text(fb.label.empty() ? defaultText : std::string_view(fb.label)).fontSize(10).textColor(ui::kMutedColor).grow();
  if (fb.retry) {
    toolkit::El retry = ctx.beginBox()
                            .padding(0, 5)
                            .minHeight(20)
                            .center()
                            .radius(5)
                            .cursor(toolkit::Cursor::kHand)
                            .label("重试" + std::string(controlName(code)))
                            .button();
    ctx.text("重试").fontSize(10).textColor(ui::kAccent);
    ctx.end();
    if (retry.clicked()) s.retryControl(code);
  }
  ctx.end();
}

}  // namespace app
