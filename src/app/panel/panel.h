// The whole content of the flyout: a rounded card with the selected
// monitor's name and a menu at the top, an optional tab row, a scrolling
// content area showing one tab, and a one-line connection status. `view`
// rebuilds everything from the store on every frame; the panel keeps only a
// few layout measurements and reports its height to the shell.
#pragma once

#include <functional>
#include <iterator>
#include <string>
#include <string_view>

#include "app/store/store.h"
#include "ui/toolkit/color.h"
#include "ui/toolkit/context.h"

namespace app {

struct TabItem {
  Tab tab;
  std::string_view icon;
  void (*view)(Store&, toolkit::Context&);
};

// The tabs, in their order (Tab's); the first is the default.
extern const TabItem kTabItems[std::size(kTabNames)];

// The footer's connection status; no text means none is shown.
struct FooterStatus {
  std::string text;
  toolkit::Color dot;
  bool spinner = false;  // a probe or connection attempt is running
};
FooterStatus statusOf(const Store& s);

struct Panel {
  Store& s;
  bool glass = false;
  float maxContent = 640;
  std::function<void(int)> onHeight;
  int height = 600;
  bool measured = false;  // `height` comes from a layout, not the guess above
  // The latest build found the layout before it out of date: its scroll
  // area did not have the height its content asks for.
  bool outdated = false;
  float contentHeight = 0;
  float builtScroll = -1;  // the scroll area's height in the latest build
  int settle = 0;
  bool ownFrame = false;
  int reportedHeight = -1;  // the last height handed to onHeight

  // What the shell supplies besides the store; each may be left empty.
  std::function<base::Error()> openDisplaySettings;  // the system's own display settings
  std::function<void()> quit;                        // posts the application's quit
  std::function<bool()> highContrast;                // the system's high-contrast preference

  explicit Panel(Store& st) : s(st) {}

  // A new window: its height is a guess again, and its first frame is
  // nobody's request, whatever the last window still waited for.
  void windowOpened();
  void view(toolkit::Context& ctx);
  void header(toolkit::Context& ctx);
  void tabs(toolkit::Context& ctx);
  void content(toolkit::Context& ctx);
  void footer(toolkit::Context& ctx);
  std::string caption() const;

 private:
  void reportHeight();  // main thread, after the build that measured
  void monitorMenu(toolkit::MenuBuilder& m);
  void moreMenu(toolkit::MenuBuilder& m);
};

}  // namespace app
