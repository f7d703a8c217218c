// The views of the panel's tabs, called by the panel's content area inside
// its column. Each adds its elements to the current parent and reads and
// writes the store directly, on the main thread.
#pragma once

#include "app/store.h"
#include "ui/toolkit/context.h"

namespace app {

// "概览": brightness, scenes and the quick controls.
void overview(store& s, toolkit::Context& ctx);
// "画面": the picture controls.
void picture(store& s, toolkit::Context& ctx);
// "分辨率": the display modes.
void modes(store& s, toolkit::Context& ctx);
// "屏幕时间": screen time.
void activity(store& s, toolkit::Context& ctx);

}  // namespace app
