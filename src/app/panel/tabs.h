// The views of the panel's tabs, called by the panel's content area inside
// its column. Each adds its elements to the current parent and reads and
// writes the store directly, on the main thread.
#pragma once

#include "app/store/store.h"
#include "ui/toolkit/context.h"

namespace app {

// "概览": brightness, scenes and the quick controls.
void overview(Store& s, toolkit::Context& ctx);
// "画面": the picture controls.
void picture(Store& s, toolkit::Context& ctx);
// "分辨率": the display modes.
void modes(Store& s, toolkit::Context& ctx);
// "屏幕时间": screen time.
void activity(Store& s, toolkit::Context& ctx);

}  // namespace app
