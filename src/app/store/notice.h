// The panel's one-line notice: what happened last that the user should
// know, with its kind, so that the program clears or replaces a notice by
// what it is about rather than by its words.
#pragma once

#include <string>
#include <utility>

namespace app {

enum class NoticeKind {
  kNone,
  kFiles,            // a data file set aside, or the settings not saved
  kLaunchAtLogin,    // the login item could not be changed
  kNoBrightness,     // a shortcut found no brightness to move
  kDimming,          // Windows limited or refused a dimming; the next one that goes through clears it
  kDimmingRestore,   // switching dimming off could not put the ramp back
  kDimmingPaused,    // another program keeps changing a dimmed display's ramp
  kInputSwitch,      // an input switch failed
  kLAN,              // the remote's address, connection or volume
  kMode,             // a display mode switched, kept or put back, or not
  kShortcut,         // a global shortcut could not be registered
  kWindow,           // the flyout could not be made
  kDisplaySettings,  // the system's display settings did not open
};

struct Notice {
  NoticeKind kind = NoticeKind::kNone;
  std::string text;  // what the panel shows; empty: nothing

  bool empty() const { return text.empty(); }
  void set(NoticeKind to, std::string said) {
    kind = to;
    text = std::move(said);
  }
  void clear() { set(NoticeKind::kNone, {}); }
  // Clears it while it is of that kind.
  void withdraw(NoticeKind of) {
    if (kind == of) clear();
  }
};

}  // namespace app
