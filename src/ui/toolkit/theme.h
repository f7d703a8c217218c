// The toolkit's theme: colours by role plus a few metrics. The toolkit's own
// controls (switch, select, text and time inputs, spinner, focus rings,
// tooltips, scroll bars) paint with it; applications start from darkTheme()
// and replace what they need.
#pragma once

#include <string>

#include "ui/toolkit/color.h"

namespace toolkit {

struct Theme {
  bool dark = false;
  Color background;  // window background behind the root
  Color surface;     // resting fill of controls
  Color surfaceHovered;
  Color surfacePressed;
  Color border;     // control outlines
  Color text;       // default text colour of the root
  Color mutedText;  // secondary labels
  Color accent;     // "on" states, selection marks, focused outlines
  Color accentHovered;
  Color accentPressed;
  Color textOnAccent;  // content drawn over an accent fill
  Color danger;
  Color warning;
  Color success;
  Color selection;         // selected text background
  Color focusRing;         // keyboard-focus outline
  Color scrollbar;         // scroll bar thumb
  float radius = 0;        // corner radius of controls
  float spacing = 0;       // the unit that control sizes, paddings and gaps are multiples of
  float fontSize = 0;      // root font size
  std::string fontFamily;  // empty: the platform's user-interface font
};

// The toolkit's stock dark theme.
Theme darkTheme();

}  // namespace toolkit
