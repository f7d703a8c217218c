// Placeholders until the tab views are written: each adds nothing, which
// leaves the content column valid (and as short as its other children).
#include "app/panel/tabs.h"

namespace app {

// TODO(overview tab): brightness card, scenes, inputs and volume.
void overview(Store&, toolkit::Context&) {}

// TODO(picture tab): picture control cards.
void picture(Store&, toolkit::Context&) {}

// TODO(resolution tab): the mode list of the selected monitor.
void modes(Store&, toolkit::Context&) {}

// TODO(screen-time tab): the week's chart and the day's list.
void activity(Store&, toolkit::Context&) {}

}  // namespace app
