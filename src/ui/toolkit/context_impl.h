// The toolkit's internals, shared by the build, the controls and the layout.
#pragma once

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/toolkit/context.h"

namespace toolkit {

enum class NodeKind : uint8_t { kBox, kRow, kColumn, kGrid, kScroll, kText, kIcon, kPainter, kSpacer };

// Bits of what an element takes from the pointer and keyboard; recorded in
// the layout so the next events can be routed.
enum Sense : uint8_t { kSenseClick = 1, kSenseFocus = 2, kSenseDrag = 4, kSenseText = 8 };

// Which text attributes an element sets itself rather than inherits.
enum TextSet : uint8_t {
  kSetSize = 1,
  kSetWeight = 2,
  kSetSpacing = 4,
  kSetTabular = 8,
  kSetSingle = 16,
  kSetColor = 32,
  kSetFamily = 64
};

inline constexpr float kUnset = -1;  // sizes: natural
inline const float kNoOffset = std::nanf("");

struct Node {
  NodeKind kind = NodeKind::kBox;
  Id id = 0;
  int32_t parent = -1, first = -1, last = -1, next = -1;
  int32_t children = 0;
  bool closed = false;
  // Size and flow.
  float width = kUnset, height = kUnset;
  float minW = kUnset, minH = kUnset, maxW = kUnset, maxH = kUnset;
  float grow = 0;
  float intrinsicW = 0, intrinsicH = 0;  // a control's natural size, padding included
  Edges padding, margin;
  float gap = 0;
  toolkit::Align align = toolkit::Align::kStretch, justify = toolkit::Align::kStart;
  bool absolute = false;
  float left = kNoOffset, top = kNoOffset, right = kNoOffset, bottom = kNoOffset;
  int columns = 1;
  // Decoration.
  bool hasFill = false, hasGradient = false;
  Color fill;
  toolkit::Gradient gradient;
  float borderWidth = 0;
  Color borderColor;
  float radius = 0;
  toolkit::Shadow shadows[2];
  uint8_t shadowCount = 0;
  bool clip = false;
  float opacity = 1;
  PaintFn paint;
  // Text: own settings, then the resolved style.
  uint8_t textSet = 0;
  TextStyle ownStyle;
  Color ownColor;
  TextStyle style;
  Color color;
  float alpha = 1;  // opacity multiplied down the tree
  std::string text;
  const toolkit::Path* path = nullptr;
  float strokeUnits = 2;
  // Interaction.
  uint8_t sense = 0;
  bool hasCursor = false;
  toolkit::Cursor cursor = toolkit::Cursor::kArrow;
  bool focusRing = true;
  bool changed = false;
  InputHandler handler;
  std::string tooltip, label, value;
  AccessibleNode::Role role = AccessibleNode::Role::kGroup;
  // What accessibility() reports beyond the role (see AccessibleNode).
  bool selectable = false, selected = false, hasMenu = false, on = false;
  double number = 0, minimum = 0, maximum = 0, smallChange = 0, largeChange = 0;
  // Layout results.
  float natW = 0, natH = 0;
  Rect rect;
  float contentH = 0;
};

struct State {
  uint64_t frame = 0;  // last frame that built it
  Rect rect;           // latest layout
  Edges padding;
  bool clicked = false;
  bool pressedAt = false;  // the press landed here since the last build (caret placement)
  Point pressPoint;
  // Scroll areas.
  float scrollY = 0, contentH = 0, viewportH = 0;
  float laidScrollY = 0;  // the offset the latest layout used
  // Text editing: byte offsets at code-point boundaries.
  size_t caret = 0, anchor = 0;
  float scrollX = 0;
  // Time input: focused segment (0 hours, 1 minutes) and digits typed into it.
  int segment = 0, typed = 0;
  // Slider: the pointer position the value last followed during a drag.
  float followedX = NAN;
};

struct Hit {
  Id id;
  int32_t node;  // index in this frame's nodes
  Rect visible;
  int32_t parent;  // index into hits, -1 for the root
  uint8_t sense;
  bool hasCursor;
  toolkit::Cursor cursor;
  bool hasTooltip;
  bool scrolls;
};

struct PendingEvent {
  InputEvent event;
  std::vector<Id> chain;  // innermost first
  bool consumed = false;
};

// A request from assistive technology, acting in the build after it came.
struct Request {
  enum class Kind : uint8_t { kClick, kFocus, kValue, kText };
  Kind kind;
  Id id;
  double value = 0;
  std::string text;
};

struct Context::Impl {
  TextMeasure measure;
  Clipboard clipboard;
  Theme theme = darkTheme();
  FrameInfo frame;
  uint64_t frameNo = 0;
  bool building = false;
  std::vector<Node> nodes;
  std::vector<int32_t> open;
  std::unordered_map<Id, State> states;
  bool hasKey = false;
  std::string key;
  base::Error misuse;
  DrawList commands;
  std::vector<AccessibleNode> access;
  toolkit::Cursor cursor = toolkit::Cursor::kArrow;
  bool wantsFrame = true;
  double wakeAfter = INFINITY;
  bool fed = false;            // input arrived since the last beginFrame
  bool frameHasInput = false;  // the frame being built delivers some

  // Latest layout, for routing input.
  std::vector<Hit> hits;
  std::unordered_map<Id, int32_t> hitIndex;
  std::vector<Id> focusOrder;

  Point pointer{-1e9f, -1e9f};
  bool pointerDown = false;
  std::vector<Id> hoverChain;  // innermost first
  Id active = 0;
  Id focus = 0;
  bool focusVisible = false;
  Id tooltipOwner = 0;
  std::string tooltipText;
  double hoverSince = 0;
  bool hoverMoved = false;
  std::vector<PendingEvent> events;
  std::vector<Request> requests;    // queued since the last beginFrame
  std::vector<Request> delivering;  // those the frame being built acts on

  struct {
    bool open = false;
    Id owner = 0;
    std::vector<MenuItem> items;
    Rect anchor;
  } pendingMenu;
  struct {
    Id owner = 0;
    int index = -1;
    std::string label;
  } chosen;

  struct Measured {
    TextMetrics metrics;
    uint64_t frame;
  };
  std::unordered_map<std::string, Measured> measureCache;

  // Build.
  int32_t newNode(NodeKind kind, bool container);
  State& stateOf(int32_t i) { return states[nodes[i].id]; }
  const State* findState(Id id) const {
    auto it = states.find(id);
    return it == states.end() ? nullptr : &it->second;
  }
  void reportMisuse(std::string message);
  void close(int32_t i);
  void dispatch(int32_t i);
  void runMenu(int32_t i, const MenuFn& fn);
  bool inChain(const std::vector<Id>& chain, Id id) const;
  bool clicked(int32_t i);
  // The value or text request of this build for node i, if any.
  const Request* requestFor(int32_t i, Request::Kind kind) const;
  // Queues a request for an element of the latest layout that offers `action`.
  bool request(Id id, uint8_t action, Request r);
  // Events routed to the focused element `i` that it has not yet claimed.
  std::vector<PendingEvent*> focusedEvents(int32_t i);
  TextMetrics measureText(std::string_view text, const TextStyle& style, float maxWidth = 0);
  // Resolves inherited text attributes for node i (parents resolve first).
  void resolve(int32_t i);

  // Routing.
  std::vector<Id> chainAt(Point p) const;
  std::vector<Id> focusChain() const;
  // Scrolls the areas around the focused element so that it shows.
  void revealFocus();

  // Layout (layout.cpp).
  void layout();
};

Id hashId(Id parent, std::string_view key);

}  // namespace toolkit
