// The toolkit: an element tree rebuilt on every frame, laid out into a flat
// list of draw commands.
//
// A frame:
//   ctx.beginFrame({width, height, time});
//   ... build: ctx.beginColumn().gap(8); ctx.text("hi"); ctx.end(); ...
//   base::Error misuse = ctx.endFrame();   // layout; checks every begin has its end
//   canvas.draw(ctx.commands());
//   if (ctx.menuPending()) ctx.presentMenu(presenter);
// The host feeds input with feed() between frames (in DIPs), builds another
// frame when wantsFrame() says so (any input, requestFrame()) or wakeAfter()
// seconds have passed (a running spinner, a tooltip delay), shows cursor(),
// and hands accessibility() to the platform's screen-reader bridge.
//
// Identity: every element hashes a key with its parent's identity; key() names
// the next element, otherwise its position among its siblings does. State kept
// per identity (hover, pressed, focus, drag, scroll offset, text editing,
// latest bounds) lives as long as the element is built in every frame and is
// dropped after a frame that does not build it.
//
// Input results arrive in the build that follows the event: a click released
// over an element makes clicked() true for that element in the next build; a
// control bound to a value writes the value and reports changed() there. Wheel
// and key events go to onInput handlers from the innermost element outwards
// (scroll areas take unclaimed wheel notches).
//
// Layout (flex-like): a row lays children left to right and by default centres
// them across its height; a column (and a box) top to bottom and stretches
// them to its width; a grid puts them in equal columns, each row as tall as
// its tallest cell. A row shares its width among grow() children by weight,
// as if they started from nothing, but none gets less than its natural width
// (or its minWidth, when set); if the row is still too narrow, children whose
// minWidth is below their width shrink down to it. A column gives its spare
// height to grow() children. Absolute children are placed by their offsets
// from the parent's box and take no room in the flow.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "ui/toolkit/canvas.h"
#include "ui/toolkit/input.h"
#include "ui/toolkit/menu.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/theme.h"

namespace toolkit {

using Id = uint64_t;

// Cross-axis (Align) and main-axis (Justify) placement of children.
enum class Align : uint8_t { kStart, kCenter, kEnd, kStretch };

// Handed to an onInput handler; return true to claim the event.
using InputHandler = std::function<bool(const InputEvent&)>;

class Context;
struct Node;

// A handle on an element of the current frame. Setters return the handle so
// they chain; attributes may be set any time before endFrame. A handle is
// valid until the next beginFrame; using it later is reported as misuse.
class El {
 public:
  El() = default;

  Id id() const;
  // -- Results of input (from the events since the previous build) --
  bool clicked() const;       // pressed and released over this element
  bool hovered() const;       // the pointer is over it (or over a child)
  bool pressed() const;       // the primary button went down on it and is still down
  bool focused() const;       // has keyboard focus
  bool focusVisible() const;  // focused by the keyboard: draw a focus ring
  bool changed() const;       // a control's bound value changed in this build
  // The element's box in the latest layout (the previous frame's); empty at first.
  Rect bounds() const;

  // -- Size (pixels; unset means natural size) --
  El& width(float w);
  El& height(float h);
  El& size(float w, float h) { return width(w).height(h); }
  El& minWidth(float w);
  El& minHeight(float h);
  El& maxWidth(float w);
  El& maxHeight(float h);
  El& grow(float weight = 1);  // share of the parent's free main-axis space
  // -- Spacing --
  El& padding(float all) { return padding(Edges::all(all)); }
  El& padding(float vertical, float horizontal) { return padding(Edges::symmetric(vertical, horizontal)); }
  El& padding(Edges e);
  El& margin(Edges e);            // outside the box, in the parent's flow
  El& gap(float g);               // between children (rows and columns of a grid alike)
  El& align(toolkit::Align a);    // children across the main axis
  El& justify(toolkit::Align a);  // children along the main axis when nothing grows
  El& center() { return align(toolkit::Align::kCenter).justify(toolkit::Align::kCenter); }
  // -- Absolute placement: out of the flow, offsets from the parent's box --
  El& absolute();
  El& left(float v);
  El& top(float v);
  El& right(float v);
  El& bottom(float v);
  // -- Decoration --
  El& background(Color c);
  El& gradient(float angleDegrees, Color from, Color to);  // CSS angle, spans the box
  El& border(float width, Color c);                        // inside the box; fractions allowed
  El& radius(float r);
  El& shadow(const toolkit::Shadow& s);  // up to two: a drop and an inset one
  El& clip();                            // clip children to the rounded box
  El& opacity(float o);                  // multiplies the alpha of the element and its children
  El& paint(PaintFn fn);                 // a painter layer over the background, under the children
  // -- Text attributes, inherited by descendants --
  El& fontSize(float px);
  El& fontWeight(int weight);
  El& letterSpacing(float px);
  El& tabular(bool on = true);
  El& singleLine(bool on = true);
  El& textColor(Color c);
  El& fontFamily(std::string family);
  // -- Interaction --
  El& tooltip(std::string text);
  El& label(std::string text);  // accessible name
  El& cursor(toolkit::Cursor c);
  El& focusRing(bool on);  // controls draw the theme's ring when keyboard-focused
  El& onInput(InputHandler handler);
  El& menu(const MenuFn& items);  // a drop-down menu opening on click
  // A button: reached by Tab, announced with the button role, and clicked()
  // also by Enter or Space while focused. Call it before clicked().
  El& button();
  // -- Structure for assistive technology --
  El& tabList();                  // the row holding tabs
  El& tab(bool selected);         // one tab: a button() announced as a tab, selected or not
  El& selectable(bool selected);  // a chip-like button, one of a set of choices

 private:
  friend class Context;
  El(Context* ctx, int32_t index);
  // The element, or a scratch one (and a misuse report) for a handle of an
  // earlier frame or a default-constructed one.
  Node& node() const;
  bool valid() const;
  Context* ctx_ = nullptr;
  int32_t index_ = -1;
  uint64_t frame_ = 0;
};

// One entry of the accessibility tree of the latest layout. Listed depth
// first: a parent before its children.
struct AccessibleNode {
  enum class Role : uint8_t {
    kGroup,
    kText,
    kButton,
    kSwitch,
    kSlider,
    kTextInput,
    kTimeInput,
    kSelect,
    kSpinner,
    kTabList,
    kTab
  };
  // What an assistive client may ask of the element (bits of `actions`).
  enum Action : uint8_t { kInvoke = 1, kToggle = 2, kSetValue = 4, kSetText = 8, kFocus = 16 };
  Id id = 0;            // stable across frames for the same element identity
  int32_t parent = -1;  // index in accessibility() of the nearest listed ancestor; -1 at the top
  Role role = Role::kGroup;
  std::string label;  // accessible name (text of a kText)
  std::string value;  // as shown: a slider's value text, a text input's content, a select's option
  Rect bounds;        // DIPs, window coordinates, latest layout
  bool focused = false;
  bool focusable = false;
  bool on = false;          // a switch that is on
  bool selectable = false;  // tabs and chips
  bool selected = false;
  bool hasMenu = false;  // invoking opens a drop-down menu (select, El::menu())
  // Sliders: the bound number and its range; steps as the keyboard moves it.
  double number = 0, minimum = 0, maximum = 0, smallChange = 0, largeChange = 0;
  uint8_t actions = 0;
};

// One element as tests outside the process read a layout:
// "<role> <x> <y> <width> <height> <label>" in whole DIPs, the label on one
// line (role: group, text, button, switch, slider, textinput, timeinput,
// select, spinner, tablist, tab).
std::string layoutLine(const AccessibleNode& n);

// The system clipboard as text inputs use it (Ctrl+C, Ctrl+X, Ctrl+V).
struct Clipboard {
  std::function<std::string()> read;
  std::function<void(const std::string&)> write;
};

struct FrameInfo {
  float width = 0;  // window size in DIPs
  float height = 0;
  double time = 0;  // seconds, monotonic; drives tooltips and spinners
};

class Context {
 public:
  explicit Context(TextMeasure measure);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  void setTheme(const Theme& theme);
  const Theme& theme() const;
  // Without one, copy and cut do nothing and paste inserts nothing.
  void setClipboard(Clipboard clipboard);

  // -- Frame --
  void beginFrame(const FrameInfo& info);
  El root();  // the window-sized root box; background transparent unless set
  // Lays the tree out into commands(). Returns misuse of this frame (unclosed
  // elements, extra end(), an unused key(), duplicate identities) as an error
  // whose message says what to fix; layout still runs on what was built.
  [[nodiscard]] base::Error endFrame();
  const DrawList& commands() const;
  std::span<const AccessibleNode> accessibility() const;
  toolkit::Cursor cursor() const;  // the shape the pointer should take
  bool wantsFrame() const;
  // Seconds until a frame is wanted without input (tooltip delay), or infinity.
  double wakeAfter() const;
  void requestFrame();
  // The frame being built delivers input (events, a menu choice) that came
  // after the previous one; what that input changes shows in the next layout.
  bool frameHasInput() const;
  bool menuPending() const;
  // Shows the menu opened by the latest frame; its choice acts in the next build.
  void presentMenu(MenuPresenter& presenter);

  // -- Input, between frames --
  void feed(const InputEvent& e);

  // -- Requests from assistive technology (screen readers, automation) --
  // Taken like the user's own input: each acts in the next build exactly as a
  // click, a drag to `value`, typed text or a Tab to the element would, and
  // asks for a frame. Each returns false, queueing nothing, for an id not in
  // the latest layout or without that action.
  bool invoke(Id id);                     // buttons, tabs, chips, a select (opens its menu), a switch (toggles)
  bool toggle(Id id);                     // switches
  bool setValue(Id id, double value);     // sliders: clamped and stepped, changed() as by a drag
  bool setText(Id id, std::string text);  // text inputs: replaces the content, changed() as typed
  bool focus(Id id);                      // moves keyboard focus (focusVisible as by Tab)

  // -- Identity --
  void key(std::string_view key);
  void key(int64_t key);
  // The layout bounds of the element with `key` under the current parent.
  Rect boundsOf(std::string_view key) const;

  // -- Containers: each begin...() needs an end() --
  El beginBox();
  El beginRow();
  El beginColumn();
  El beginGrid(int columns);
  El beginScroll();  // vertical; give it a Height (or maxHeight) and it scrolls the rest
  void end();
  template <class F>
  El box(F&& children) {
    El e = beginBox();
    children();
    end();
    return e;
  }
  template <class F>
  El row(F&& children) {
    El e = beginRow();
    children();
    end();
    return e;
  }
  template <class F>
  El column(F&& children) {
    El e = beginColumn();
    children();
    end();
    return e;
  }

  // -- Leaves --
  El text(std::string_view text);
  // `path` on a 24-unit grid, drawn as a square of the font size and stroked
  // `strokeUnits` grid units wide in the text colour. The path must outlive
  // the frame's drawing (icon tables live for the process).
  El icon(const toolkit::Path& path, float strokeUnits = 2);
  El painter(PaintFn fn);  // give it a size
  El spacer();             // grows by default

  // -- Controls: bound to a value, changed() in the build where the user changed it --
  El switchControl(bool& on);
  // Opens a menu of the options; `index` is the chosen one.
  El select(int& index, std::span<const std::string> options);
  // A slider base: maps the pointer across its inner width (width less the
  // horizontal padding) linearly onto lo..hi; step 0 is continuous. Keys
  // (arrows, or + and - typed) move by keyStep when it is above 0, else by
  // the step, else by a hundredth of the range. Draws a plain look unless painted.
  El slider(double& value, double lo, double hi, double step = 0, double keyStep = 0);
  // One line of text; with maxChars above 0 typing, pasting and assistive
  // technology add no more than that many characters (code points).
  El textInput(std::string& text, size_t maxChars = 0);
  // Hours and minutes as minutes since midnight (0..1439), shown "HH:MM".
  El timeInput(int& minutes);
  El spinner();

  // Measures text with the handed measure function, cached across frames.
  TextMetrics measureText(std::string_view text, const TextStyle& style, float maxWidth = 0);
  double time() const;

 private:
  friend class El;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace toolkit
