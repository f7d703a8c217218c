// The mouse wheel over the tray icon. Windows sends a notification icon no
// wheel messages; a low-level mouse hook sees them, but such a hook sits in
// the path of every mouse event of the system. So it is there only while
// the pointer is over the icon: put in when the icon reports the pointer
// arriving, taken out once a mouse event or the check timer finds the
// pointer elsewhere. The hook's own side only decides (it must return at
// once); what follows runs on the main thread from what it posted.
//
// The system's pieces come through TrayWheel::System; the Win32 icon and
// the tests' fake icon both drive this class.
#pragma once

#include <chrono>

#include "platform/platform.h"

namespace platform {

struct Point {
  int x = 0;
  int y = 0;
};

class TrayWheel {
 public:
  // What it needs of the system, on the main thread. Positions are in the
  // hook's coordinates.
  class System {
   public:
    virtual ~System() = default;
    // False when the system refused the hook.
    virtual bool installHook() = 0;
    virtual void removeHook() = 0;
    // The timer that looks for the pointer every kCheckEvery while hooked.
    virtual void armCheck() = 0;
    virtual void disarmCheck() = 0;
    // The icon's rectangle, the pointer having arrived at `at`; empty when
    // the system cannot tell.
    virtual Bounds iconRect(Point at) = 0;
    virtual Point cursor() = 0;
  };

  // The wheel's delta for one notch (WHEEL_DELTA).
  static constexpr int kNotch = 120;
  // A pointer that leaves without another mouse event (the screen locked,
  // the hook skipped) is noticed this late at most.
  static constexpr std::chrono::milliseconds kCheckEvery{250};

  explicit TrayWheel(System& system) : system_(system) {}
  ~TrayWheel() { unhook(); }
  TrayWheel(const TrayWheel&) = delete;
  TrayWheel& operator=(const TrayWheel&) = delete;

  // Wanted: someone takes the notches. Not wanted, there is no hook at all.
  void setWanted(bool wanted);
  bool hooked() const { return hooked_; }

  // The icon's callback: the pointer moved over it, at `at`.
  void pointerArrived(Point at);

  // What the hook makes of a mouse event at `at` (a move: no wheel delta).
  struct Seen {
    bool swallow = false;  // a wheel turn over the icon: nobody else gets it
    bool maybeLeft = false;
  };
  Seen seen(Point at, int wheelDelta) const;

  // On the main thread, from what the hook posted: a swallowed turn's delta
  // gives whole notches (positive away from the user), the rest is kept for
  // the next turn of a fine-grained wheel; the pointer perhaps left.
  int turned(int wheelDelta);
  void pointerLeft() { recheck(); }
  // The check timer went off.
  void check() { recheck(); }
  // Takes the hook out, whatever the pointer does (the icon goes).
  void unhook();

 private:
  bool inside(Point p) const;
  void recheck();

  System& system_;
  bool wanted_ = false;
  bool hooked_ = false;
  Bounds rect_;
  int rest_ = 0;
};

}  // namespace platform
