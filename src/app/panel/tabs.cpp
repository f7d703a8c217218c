// Placeholders until the tab views are written: each adds nothing, which
// leaves the content column valid (and as short as its other children).
#include "app/panel/tabs.h"

namespace app {

// TODO(overview tab): brightness card, scenes, inputs and volume.
void overview(Store&, toolkit::Context&) {}

// TODO(picture tab): picture control cards.
void picture(Store&, toolkit::Context&) {}

}  // namespace app
