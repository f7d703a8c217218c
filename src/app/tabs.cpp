// Placeholders until the tab views are written: each adds nothing, which
// leaves the content column valid (and as short as its other children).
#include "app/tabs.h"

namespace app {

// TODO(overview tab): brightness card, scenes, inputs and volume.
void overview(store&, toolkit::Context&) {}

// TODO(picture tab): picture control cards.
void picture(store&, toolkit::Context&) {}

// TODO(resolution tab): the mode list of the selected monitor.
void modes(store&, toolkit::Context&) {}

// TODO(screen-time tab): the week's chart and the day's list.
void activity(store&, toolkit::Context&) {}

}  // namespace app
