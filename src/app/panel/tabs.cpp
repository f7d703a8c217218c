// Placeholder until the tab view is written: it adds nothing, which
// leaves the content column valid (and as short as its other children).
#include "app/panel/tabs.h"

namespace app {

// TODO(picture tab): picture control cards.
void picture(Store&, toolkit::Context&) {}

}  // namespace app
