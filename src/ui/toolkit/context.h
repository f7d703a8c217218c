// The toolkit: an element tree rebuilt on every frame, laid out into a flat
// list of draw commands.
//
// A frame:
//   ctx.BeginFrame({width, height, time});
//   ... build: ctx.BeginColumn().Gap(8); ctx.Text("hi"); ctx.End(); ...
//   base::Error misuse = ctx.EndFrame();   // layout; checks every Begin has its End
//   canvas.Draw(ctx.commands());
//   if (ctx.menuPending()) ctx.PresentMenu(presenter);
// The host feeds input with Feed() between frames (in DIPs), builds another
// frame when wantsFrame() says so (any input, RequestFrame()) or wakeAfter()
// seconds have passed (a running spinner, a tooltip delay), shows cursor(),
// and hands accessibility() to the platform's screen-reader bridge.
//
// Identity: every element hashes a key with its parent's identity; Key() names
// the next element, otherwise its position among its siblings does. State kept
// per identity (hover, pressed, focus, drag, scroll offset, text editing,
// latest bounds) lives as long as the element is built in every frame and is
// dropped after a frame that does not build it.
//
// Input results arrive in the build that follows the event: a click released
// over an element makes Clicked() true for that element in the next build; a
// control bound to a value writes the value and reports Changed() there. Wheel
// and key events go to OnInput handlers from the innermost element outwards
// (scroll areas take unclaimed wheel notches).
//
// Layout (flex-like): a row lays children left to right and by default centres
// them across its height; a column (and a box) top to bottom and stretches
// them to its width; a grid puts them in equal columns, each row as tall as
// its tallest cell. A row shares its width among Grow() children by weight,
// as if they started from nothing, but none gets less than its natural width
// (or its MinWidth, when set); if the row is still too narrow, children whose
// MinWidth is below their width shrink down to it. A column gives its spare
// height to Grow() children. Absolute children are placed by their offsets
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
enum class Align : uint8_t { Start, Center, End, Stretch };

// Handed to an OnInput handler; return true to claim the event.
using InputHandler = std::function<bool(const InputEvent&)>;

class Context;
struct Node;

// A handle on an element of the current frame. Setters return the handle so
// they chain; attributes may be set any time before EndFrame. A handle is
// valid until the next BeginFrame; using it later is reported as misuse.
class El {
 public:
  El() = default;

  Id id() const;
  // -- Results of input (from the events since the previous build) --
  bool Clicked() const;       // pressed and released over this element
  bool Hovered() const;       // the pointer is over it (or over a child)
  bool Pressed() const;       // the primary button went down on it and is still down
  bool Focused() const;       // has keyboard focus
  bool FocusVisible() const;  // focused by the keyboard: draw a focus ring
  bool Changed() const;       // a control's bound value changed in this build
  // The element's box in the latest layout (the previous frame's); empty at first.
  Rect Bounds() const;

  // -- Size (pixels; unset means natural size) --
  El& Width(float w);
  El& Height(float h);
  El& Size(float w, float h) { return Width(w).Height(h); }
  El& MinWidth(float w);
  El& MinHeight(float h);
  El& MaxWidth(float w);
  El& MaxHeight(float h);
  El& Grow(float weight = 1);  // share of the parent's free main-axis space
  // -- Spacing --
  El& Padding(float all) { return Padding(Edges::All(all)); }
  El& Padding(float vertical, float horizontal) { return Padding(Edges::Symmetric(vertical, horizontal)); }
  El& Padding(Edges e);
  El& Margin(Edges e);            // outside the box, in the parent's flow
  El& Gap(float g);               // between children (rows and columns of a grid alike)
  El& Align(toolkit::Align a);    // children across the main axis
  El& Justify(toolkit::Align a);  // children along the main axis when nothing grows
  El& Center() { return Align(toolkit::Align::Center).Justify(toolkit::Align::Center); }
  // -- Absolute placement: out of the flow, offsets from the parent's box --
  El& Absolute();
  El& Left(float v);
  El& Top(float v);
  El& Right(float v);
  El& Bottom(float v);
  // -- Decoration --
  El& Background(Color c);
  El& Gradient(float angleDegrees, Color from, Color to);  // CSS angle, spans the box
  El& Border(float width, Color c);                          // inside the box; fractions allowed
  El& Radius(float r);
  El& Shadow(const toolkit::Shadow& s);  // up to two: a drop and an inset one
  El& Clip();                            // clip children to the rounded box
  El& Opacity(float o);                  // multiplies the alpha of the element and its children
  El& Paint(PaintFn fn);                 // a painter layer over the background, under the children
  // -- Text attributes, inherited by descendants --
  El& FontSize(float px);
  El& FontWeight(int weight);
  El& LetterSpacing(float px);
  El& Tabular(bool on = true);
  El& SingleLine(bool on = true);
  El& TextColor(Color c);
  El& FontFamily(std::string family);
  // -- Interaction --
  El& Tooltip(std::string text);
  El& Label(std::string text);  // accessible name
  El& Cursor(toolkit::Cursor c);
  El& FocusRing(bool on);       // controls draw the theme's ring when keyboard-focused
  El& OnInput(InputHandler handler);
  El& Menu(const MenuFn& items);  // a drop-down menu opening on click

 private:
  friend class Context;
  El(Context* ctx, int32_t index);
  // The element, or a scratch one (and a misuse report) for a handle of an
  // earlier frame or a default-constructed one.
  Node& node() const;
  bool Valid() const;
  Context* ctx_ = nullptr;
  int32_t index_ = -1;
  uint64_t frame_ = 0;
};

// One entry of the accessibility tree of the latest layout.
struct AccessibleNode {
  enum class Role : uint8_t { Group, Text, Button, Switch, Slider, TextInput, TimeInput, Select, Spinner };
  Id id = 0;
  Role role = Role::Group;
  std::string label;
  std::string value;
  Rect bounds;
  bool focused = false;
};

// The system clipboard as text inputs use it (Ctrl+C, Ctrl+X, Ctrl+V).
struct Clipboard {
  std::function<std::string()> read;
  std::function<void(const std::string&)> write;
};

struct FrameInfo {
  float width = 0;   // window size in DIPs
  float height = 0;
  double time = 0;   // seconds, monotonic; drives tooltips and spinners
};

class Context {
 public:
  explicit Context(TextMeasure measure);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  void SetTheme(const Theme& theme);
  const Theme& theme() const;
  // Without one, copy and cut do nothing and paste inserts nothing.
  void SetClipboard(Clipboard clipboard);

  // -- Frame --
  void BeginFrame(const FrameInfo& info);
  El Root();  // the window-sized root box; background transparent unless set
  // Lays the tree out into commands(). Returns misuse of this frame (unclosed
  // elements, extra End, an unused Key, duplicate identities) as an error
  // whose message says what to fix; layout still runs on what was built.
  [[nodiscard]] base::Error EndFrame();
  const DrawList& commands() const;
  std::span<const AccessibleNode> accessibility() const;
  toolkit::Cursor cursor() const;  // the shape the pointer should take
  bool wantsFrame() const;
  // Seconds until a frame is wanted without input (tooltip delay), or infinity.
  double wakeAfter() const;
  void RequestFrame();
  bool menuPending() const;
  // Shows the menu opened by the latest frame; its choice acts in the next build.
  void PresentMenu(MenuPresenter& presenter);

  // -- Input, between frames --
  void Feed(const InputEvent& e);

  // -- Identity --
  void Key(std::string_view key);
  void Key(int64_t key);
  // The layout bounds of the element with `key` under the current parent.
  Rect BoundsOf(std::string_view key) const;

  // -- Containers: each Begin needs an End --
  El BeginBox();
  El BeginRow();
  El BeginColumn();
  El BeginGrid(int columns);
  El BeginScroll();  // vertical; give it a Height (or MaxHeight) and it scrolls the rest
  void End();
  template <class F> El Box(F&& children) { El e = BeginBox(); children(); End(); return e; }
  template <class F> El Row(F&& children) { El e = BeginRow(); children(); End(); return e; }
  template <class F> El Column(F&& children) { El e = BeginColumn(); children(); End(); return e; }

  // -- Leaves --
  El Text(std::string_view text);
  // `path` on a 24-unit grid, drawn as a square of the font size and stroked
  // `strokeUnits` grid units wide in the text colour. The path must outlive
  // the frame's drawing (icon tables live for the process).
  El Icon(const toolkit::Path& path, float strokeUnits = 2);
  El Painter(PaintFn fn);         // give it a size
  El Spacer();                    // grows by default

  // -- Controls: bound to a value, Changed() in the build where the user changed it --
  El Switch(bool& on);
  // Opens a menu of the options; `index` is the chosen one.
  El Select(int& index, std::span<const std::string> options);
  // A slider base: maps the pointer across its inner width (width less the
  // horizontal padding) linearly onto lo..hi; step 0 is continuous, and keys
  // then move by a hundredth of the range. Draws a plain look unless painted.
  El Slider(double& value, double lo, double hi, double step = 0);
  El TextInput(std::string& text);
  // Hours and minutes as minutes since midnight (0..1439), shown "HH:MM".
  El TimeInput(int& minutes);
  El Spinner();

  // Measures text with the handed measure function, cached across frames.
  TextMetrics Measure(std::string_view text, const TextStyle& style, float maxWidth = 0);
  double time() const;

 private:
  friend class El;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace toolkit
