// Building a frame: identities, per-identity state, input routing and menus.
// Layout lives in layout.cpp, the controls in controls.cpp.
#include "ui/toolkit/context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/strings.h"
#include "ui/toolkit/context_impl.h"

namespace toolkit {

namespace {

// A wheel notch scrolls this far: about three lines of body text.
constexpr float kWheelScrollPixels = 48;

constexpr uint64_t kFnvOffset = 1469598103934665603ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// Folds the high half of the hash into the low half, multiplies, and folds again, so keys that
// differ in one late byte still give ids that differ in many bits.
uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

const char* kindName(NodeKind k) {
  switch (k) {
    case NodeKind::kBox: return "box";
    case NodeKind::kRow: return "row";
    case NodeKind::kColumn: return "column";
    case NodeKind::kGrid: return "grid";
    case NodeKind::kScroll: return "scroll";
    case NodeKind::kText: return "text";
    case NodeKind::kIcon: return "icon";
    case NodeKind::kPainter: return "painter";
    case NodeKind::kSpacer: return "spacer";
  }
  // Reached only by a value outside the cases above; the names serve the messages of reportMisuse.
  return "element";
}

// In the order of AccessibleNode::Role.
constexpr const char* kRoleNames[] = {"group",     "text",   "button",  "switch",  "slider", "textinput",
                                      "timeinput", "select", "spinner", "tablist", "tab"};
// layoutLine indexes the table by role, so a role without a name would read past its end. The
// check covers the count while kTab stays the last role; the order has to be kept by hand.
static_assert(std::size(kRoleNames) == size_t(AccessibleNode::Role::kTab) + 1);

}  // namespace

// One node gives one line: role, then x, y, width and height rounded to whole pixels with halves
// away from zero (10.5 gives 11), then the label. Line breaks in the label become spaces so that
// it cannot start a second line.
std::string layoutLine(const AccessibleNode& n) {
  std::string out =
      base::sprintf("%s %d %d %d %d ", kRoleNames[size_t(n.role)], int(std::lround(n.bounds.x)),
                    int(std::lround(n.bounds.y)), int(std::lround(n.bounds.w)), int(std::lround(n.bounds.h)));
  for (char c : n.label) out += c == '\n' || c == '\r' ? ' ' : c;
  return out;
}

// Feeds the parent id byte by byte, lowest first, then the key, so the same key under two parents
// gives different ids and the result does not depend on byte order. The key is read as unsigned
// char because a signed one would extend bytes above 0x7f over the whole hash.
Id hashId(Id parent, std::string_view key) {
  uint64_t h = kFnvOffset;
  for (int i = 0; i < 8; i++) h = (h ^ ((parent >> (8 * i)) & 0xff)) * kFnvPrime;
  for (unsigned char c : key) h = (h ^ c) * kFnvPrime;
  return mix(h) | 1;  // never 0: 0 means "nobody"
}

// Works in two modes. With collect_ set it stores the item and ignores the action; otherwise it
// stores nothing and runs the action of the item whose position and label both match the choice.
// The label guards against a list that changed between showing the menu and this build: then
// nothing runs.
void MenuBuilder::add(MenuItem item, const std::function<void()>& action) {
  if (collect_) {
    collect_->push_back(std::move(item));
  } else if (next_ == choose_ && item.label == chosenLabel_ && action) {
    action();
  }
  // Counts each item in both modes, so that the position here equals the index in the collected
  // list.
  next_++;
}

// ---------------------------------------------------------------------------
// Context: frame
// ---------------------------------------------------------------------------

Context::Context(TextMeasure measure) : impl_(std::make_unique<Impl>()) { impl_->measure = std::move(measure); }
// Defined here because unique_ptr needs the complete Impl to delete it.
Context::~Context() = default;

// beginFrame copies the font and text colour into the root node, so a theme set in the middle of a
// build reaches those inherited values only in the next frame.
void Context::setTheme(const Theme& theme) { impl_->theme = theme; }
void Context::setClipboard(Clipboard clipboard) { impl_->clipboard = std::move(clipboard); }
const Theme& Context::theme() const { return impl_->theme; }
const DrawList& Context::commands() const { return impl_->commands; }
std::span<const AccessibleNode> Context::accessibility() const { return impl_->access; }
toolkit::Cursor Context::cursor() const { return impl_->cursor; }
bool Context::wantsFrame() const { return impl_->wantsFrame; }
double Context::wakeAfter() const { return impl_->wakeAfter; }
// beginFrame clears the flag, so a call during the build asks for one more frame after the current
// one.
void Context::requestFrame() { impl_->wantsFrame = true; }
bool Context::frameHasInput() const { return impl_->frameHasInput; }
bool Context::menuPending() const { return impl_->pendingMenu.open; }
double Context::time() const { return impl_->frame.time; }

void Context::beginFrame(const FrameInfo& info) {
  Impl& m = *impl_;
  // Reported, but the new frame still starts and the half-built tree is thrown away. The message
  // stays in misuse until endFrame returns it.
  if (m.building) m.reportMisuse("ui: beginFrame called again before endFrame; finish each frame with endFrame");
  m.frame = info;
  m.frameNo++;
  // Set before the root is created, since newNode reports any node added while this is false.
  m.building = true;
  m.wantsFrame = false;
  m.wakeAfter = INFINITY;
  // Covers what was fed since the last beginFrame; input that arrives from here on counts for the
  // next frame.
  m.frameHasInput = m.fed;
  m.fed = false;
  // Requests act now, as the input they stand for would have: a click's
  // result, a Tab's focus; values and text wait for their control's build.
  m.delivering.clear();
  // After the swap requests is empty, so a request made during this build waits for the next frame
  // instead of being lost when endFrame clears delivering.
  std::swap(m.delivering, m.requests);
  for (const Request& r : m.delivering) {
    auto it = m.states.find(r.id);
    if (it == m.states.end()) continue;
    if (r.kind == Request::Kind::kClick) {
      it->second.clicked = true;
    } else if (r.kind == Request::Kind::kFocus) {
      m.focus = r.id;
      m.focusVisible = true;
      m.revealFocus();
    }
  }
  // The tree is rebuilt from nothing each frame; what has to last, such as scroll offsets and
  // clicks, lives in states under the element's id.
  m.nodes.clear();
  m.open.clear();
  m.hasKey = false;
  // With open empty this node gets no parent and index 0, which root() and endFrame rely on.
  int32_t root = m.newNode(NodeKind::kBox, true);
  Node& r = m.nodes[root];
  r.width = info.width;
  r.height = info.height;
  // Marks these as set on the root so that resolve takes them from the theme; the other text
  // properties start from the TextStyle defaults.
  r.textSet = kSetSize | kSetColor | kSetFamily;
  r.ownStyle.size = m.theme.fontSize;
  r.ownStyle.family = m.theme.fontFamily;
  r.ownColor = m.theme.text;
}

El Context::root() { return El(this, 0); }

base::Error Context::endFrame() {
  Impl& m = *impl_;
  // Returns before misuse is touched, so a message already recorded is still there for the next
  // proper endFrame.
  if (!m.building) return base::Error::make("ui: endFrame called without beginFrame");
  if (m.hasKey) {
    m.reportMisuse(base::sprintf(
        "ui: key(\"%s\") was not followed by an element; give keys only right before the element they name",
        m.key.c_str()));
    m.hasKey = false;
  }
  // One entry is the root, which is meant to be open here, so the count reported is size minus
  // one.
  if (m.open.size() > 1) {
    const Node& inner = m.nodes[m.open.back()];
    m.reportMisuse(base::sprintf(
        "ui: %d element(s) still open at the end of the frame (innermost: a %s); call end() once for each begin",
        int(m.open.size() - 1), kindName(inner.kind)));
    // Closes from the innermost outwards, as matching end() calls would, so inner elements still
    // get events before the ones around them.
    while (m.open.size() > 1) {
      m.close(m.open.back());
      m.open.pop_back();
    }
  }
  m.close(0);
  m.open.clear();
  m.building = false;

  // Has to run after the last close, because closing a scroll area changes its scroll offset, and
  // before the sweep and the new hover chain below.
  m.layout();

  // Drop what this frame did not build.
  for (auto it = m.states.begin(); it != m.states.end();) {
    // newNode stamps each state it touches, so an older stamp means the element was not built.
    // Leaving an element out for a single frame therefore loses its scroll offset and other state.
    if (it->second.frame != m.frameNo) {
      it = m.states.erase(it);
    } else {
      // Clicks and presses last for one build: whoever did not ask for them in this frame will not
      // see them in the next.
      it->second.clicked = false;
      it->second.pressedAt = false;
      ++it;
    }
  }
  for (auto it = m.measureCache.begin(); it != m.measureCache.end();) {
    // Keeps a measurement used in this frame or the one before. In frame 10 an entry last used in
    // 9 stays and one last used in 8 goes.
    it = it->second.frame + 1 < m.frameNo ? m.measureCache.erase(it) : std::next(it);
  }
  // Checked after the sweep, so focus and press cannot stay with an element that is gone.
  if (m.focus && !m.states.contains(m.focus)) m.focus = 0;
  if (m.active && !m.states.contains(m.active)) m.active = 0;
  // Events nobody consumed end here; they are not offered again to the next frame.
  m.events.clear();
  m.delivering.clear();
  m.chosen = {};
  // Content may have moved under a still pointer.
  if (m.pointer.x > -1e8f) m.hoverChain = m.chainAt(m.pointer);
  // Hands the frame's first misuse to the caller and clears it, so each is returned once.
  base::Error out = m.misuse;
  m.misuse = {};
  return out;
}

// Shows the menu that runMenu collected and only records the choice. The action runs in the next
// build, when runMenu meets the owner again and calls its menu function a second time.
void Context::presentMenu(MenuPresenter& presenter) {
  Impl& m = *impl_;
  if (!m.pendingMenu.open) return;
  // Cleared before present runs, so a call made from inside it finds no menu pending.
  m.pendingMenu.open = false;
  int index = presenter.present(m.pendingMenu.items, m.pendingMenu.anchor);
  if (index >= 0 && index < int(m.pendingMenu.items.size()) &&
      m.pendingMenu.items[index].kind != MenuItem::Kind::kSeparator) {
    // A negative or too large index, or a separator, skips this and counts as no choice.
    m.chosen.owner = m.pendingMenu.owner;
    m.chosen.index = index;
    m.chosen.label = m.pendingMenu.items[index].label;
  }
  // The pointer's release went to the menu, not to us.
  m.pointerDown = false;
  // With no active element, a release that still arrives cannot turn into a click on the menu's
  // owner.
  m.active = 0;
  m.wantsFrame = true;
  m.fed = true;
}

// ---------------------------------------------------------------------------
// Impl: build helpers
// ---------------------------------------------------------------------------

void Context::Impl::reportMisuse(std::string message) {
  // Keeps the first message of a frame; later ones are dropped until endFrame has returned it.
  if (misuse.ok()) misuse = base::Error::make(std::move(message));
}

// Appends a node, links it as the last child of the innermost open element, and gives it an id
// that is stable between frames as long as its key, or its position among its siblings, stays the
// same. Returns an index, not a reference, because the next node may move the whole vector.
int32_t Context::Impl::newNode(NodeKind kind, bool container) {
  int32_t parent = open.empty() ? -1 : open.back();
  if (!building) {
    reportMisuse(base::sprintf("ui: a %s was added outside a frame; build elements between beginFrame and endFrame",
                               kindName(kind)));
  }
  int32_t i = int32_t(nodes.size());
  // May reallocate, so references to nodes are taken only after this point.
  nodes.emplace_back();
  Node& n = nodes.back();
  n.kind = kind;
  n.parent = parent;
  Id parentId = parent >= 0 ? nodes[parent].id : 0;
  if (parent < 0) {
    n.id = hashId(0, "root");
  } else if (hasKey) {
    n.id = hashId(parentId, key);
  } else {
    char ordinal[24];
    // The ordinal counts all earlier siblings, keyed ones too: the third child without a key is
    // "#2". Inserting a sibling before it shifts it to "#3" and so to another state, which a key
    // avoids. The count is read before this node is added to it.
    std::snprintf(ordinal, sizeof ordinal, "#%d", nodes[parent].children);
    n.id = hashId(parentId, ordinal);
  }
  if (parent >= 0) {
    Node& p = nodes[parent];
    p.children++;
    if (p.last >= 0) {
      nodes[p.last].next = i;
    } else {
      p.first = i;
    }
    p.last = i;
  }
  switch (kind) {
    case NodeKind::kRow: n.align = toolkit::Align::kCenter; break;
    case NodeKind::kSpacer: n.grow = 1; break;
    default: break;
  }
  State& s = states[n.id];
  // The stamp equals the current frame only when another node of this frame already took the same
  // id. Both then share one state; the clash is reported and the build goes on.
  if (s.frame == frameNo) {
    reportMisuse(
        hasKey ? base::sprintf("ui: two elements under one parent share the key \"%s\"; give each its own key",
                               key.c_str())
               : std::string("ui: an element's position-based identity collides with a sibling's key; give it a key"));
  }
  s.frame = frameNo;
  hasKey = false;
  // Containers stay open to take children until close(). A leaf is complete at once, which lets
  // onInput hand it its events immediately.
  if (container) {
    open.push_back(i);
  } else {
    nodes[i].closed = true;
  }
  return i;
}

bool Context::Impl::inChain(const std::vector<Id>& chain, Id id) const {
  return std::find(chain.begin(), chain.end(), id) != chain.end();
}

// Finishes a container after its children. A nested scroll area closes first, so it takes the
// wheel before the one around it.
void Context::Impl::close(int32_t i) {
  Node& n = nodes[i];
  n.closed = true;
  if (n.kind == NodeKind::kScroll) {
    State& s = stateOf(i);
    for (PendingEvent& e : events) {
      if (e.consumed || e.event.kind != InputEvent::Kind::kWheel || e.event.wheelY == 0 || !inChain(e.chain, n.id))
        continue;
      // The sizes come from state, as this frame is not laid out yet. An area whose content fits
      // leaves the event for an outer one.
      float room = std::max(0.f, s.contentH - s.viewportH);
      if (room <= 0) continue;
      // With content 500 and viewport 300 the room is 200: from 180, one notch gives 228, clamped
      // to 200. The event is consumed even when the area already stands at its limit, so the outer
      // area does not move instead.
      s.scrollY = std::clamp(s.scrollY + e.event.wheelY * kWheelScrollPixels, 0.f, room);
      e.consumed = true;
    }
  }
  // Runs after the scrolling, so a handler on the scroll area itself does not get a wheel event
  // the area has used.
  if (n.handler) dispatch(i);
}

void Context::Impl::dispatch(int32_t i) {
  Node& n = nodes[i];
  for (PendingEvent& e : events) {
    // The chain holds the target and its ancestors, so an element also sees what was aimed at its
    // descendants, unless one of them consumed it first.
    if (e.consumed || !inChain(e.chain, n.id)) continue;
    // The handler must not add elements: n refers into nodes, which may move when one is added.
    // Returning false leaves the event to an ancestor.
    if (n.handler(e.event)) e.consumed = true;
  }
}

// Asking is what makes an element clickable: the sense bit is lost with the node each frame, so a
// build that stops asking stops taking presses. Asking twice in one build gives the same answer,
// since only endFrame clears the flag.
bool Context::Impl::clicked(int32_t i) {
  nodes[i].sense |= kSenseClick;
  return stateOf(i).clicked;
}

std::vector<PendingEvent*> Context::Impl::focusedEvents(int32_t i) {
  // By the focus each event met when it arrived, not the focus now: keys
  // typed just before a Tab in the same frame belong to the field they left.
  std::vector<PendingEvent*> out;
  for (PendingEvent& e : events) {
    if (e.consumed) continue;
    // A wheel event's chain begins at the element under the pointer, not at the focus, so it must
    // not pass the test below.
    if (e.event.kind != InputEvent::Kind::kKeyDown && e.event.kind != InputEvent::Kind::kText) continue;
    // The front of a focus chain is the focused element itself; ancestors are left out here,
    // unlike in dispatch. The pointers let the caller mark events consumed and hold only until
    // events changes.
    if (!e.chain.empty() && e.chain.front() == nodes[i].id) out.push_back(&e);
  }
  return out;
}

// Calls fn at most once per build: to collect items after a click, or to run the chosen action
// after presentMenu. If the user picked index 1, "Paste", the second add() of the next build runs
// its action when its label is still "Paste".
void Context::Impl::runMenu(int32_t i, const MenuFn& fn) {
  Node& n = nodes[i];
  n.sense |= kSenseClick;
  if (chosen.owner == n.id) {
    MenuBuilder b;
    b.choose_ = chosen.index;
    b.chosenLabel_ = chosen.label;
    // Copied into the builder and cleared before fn runs, so the choice acts once.
    chosen = {};
    fn(b);
    return;
  }
  if (stateOf(i).clicked) {
    pendingMenu.items.clear();
    MenuBuilder b;
    b.collect_ = &pendingMenu.items;
    fn(b);
    // A menu function that adds nothing opens nothing.
    pendingMenu.open = !pendingMenu.items.empty();
    pendingMenu.owner = n.id;
    // The owner's rectangle from the last layout, which is where the user saw it when clicking.
    pendingMenu.anchor = stateOf(i).rect;
  }
}

TextMetrics Context::Impl::measureText(std::string_view text, const TextStyle& st, float maxWidth) {
  if (!measure) return {};
  // The width does not matter to a single line, so dropping it lets all widths share one cache
  // entry.
  if (st.singleLine) maxWidth = 0;
  std::string cacheKey;
  cacheKey.reserve(text.size() + st.family.size() + 32);
  char head[64];
  // At its widest this is three %g of 12 characters, an int of 11, two flags and five bars, 54 in
  // all, so head holds it and n is the real length. %g keeps six digits: widths 123.4567 and
  // 123.4571 both become 123.457 and share an entry.
  int n = std::snprintf(head, sizeof head, "%g|%d|%g|%d%d|%g|", st.size, st.weight, st.letterSpacing, st.tabular,
                        st.singleLine, maxWidth);
  cacheKey.append(head, n);
  cacheKey.append(st.family);
  cacheKey.push_back('|');
  // The text goes last, since it may contain the separator itself.
  cacheKey.append(text);
  auto it = measureCache.find(cacheKey);
  if (it != measureCache.end()) {
    // Renews the stamp so that endFrame keeps the entry for another frame.
    it->second.frame = frameNo;
    return it->second.metrics;
  }
  TextMetrics m = measure(text, st, maxWidth);
  measureCache.emplace(std::move(cacheKey), Measured{m, frameNo});
  return m;
}

// Copies the parent's resolved values, so the parent must be resolved first. Parents have lower
// indices than their children, so going through nodes in ascending order is enough.
void Context::Impl::resolve(int32_t i) {
  Node& n = nodes[i];
  if (n.parent >= 0) {
    const Node& p = nodes[n.parent];
    n.style = p.style;
    n.color = p.color;
    n.alpha = p.alpha;
  } else {
    n.style = TextStyle{};
    n.color = Color{};
    n.alpha = 1;
  }
  // Opacity multiplies down the tree: 0.5 inside 0.5 gives 0.25.
  n.alpha *= std::clamp(n.opacity, 0.f, 1.f);
  // The bits tell a value that was set from a default, so that for example singleLine(false) can
  // override an inherited true.
  uint8_t set = n.textSet;
  if (set & kSetSize) n.style.size = n.ownStyle.size;
  if (set & kSetWeight) n.style.weight = n.ownStyle.weight;
  if (set & kSetSpacing) n.style.letterSpacing = n.ownStyle.letterSpacing;
  if (set & kSetTabular) n.style.tabular = n.ownStyle.tabular;
  if (set & kSetSingle) n.style.singleLine = n.ownStyle.singleLine;
  if (set & kSetFamily) n.style.family = n.ownStyle.family;
  if (set & kSetColor) n.color = n.ownColor;
}

// ---------------------------------------------------------------------------
// Routing
// ---------------------------------------------------------------------------

std::vector<Id> Context::Impl::chainAt(Point p) const {
  std::vector<Id> chain;
  int32_t found = -1;
  // Goes from the last hit to the first, so where rectangles overlap the later one wins.
  for (int32_t i = int32_t(hits.size()) - 1; i >= 0; i--) {
    if (hits[i].visible.contains(p)) {
      found = i;
      break;
    }
  }
  // The chain runs from the innermost element outwards; a point that hits nothing gives an empty
  // one.
  for (int32_t i = found; i >= 0; i = hits[i].parent) chain.push_back(hits[i].id);
  return chain;
}

std::vector<Id> Context::Impl::focusChain() const {
  std::vector<Id> chain;
  auto it = hitIndex.find(focus);
  // Without a focused element the chain is empty, and a key event carrying it matches no element.
  if (it == hitIndex.end()) return chain;
  for (int32_t i = it->second; i >= 0; i = hits[i].parent) chain.push_back(hits[i].id);
  return chain;
}

void Context::Impl::revealFocus() {
  auto it = hitIndex.find(focus);
  auto fs = states.find(focus);
  if (it == hitIndex.end() || fs == states.end()) return;
  // A copy, because it is moved along below while the stored rectangle has to stay as laid out.
  Rect target = fs->second.rect;
  for (int32_t i = hits[it->second].parent; i >= 0; i = hits[i].parent) {
    if (!hits[i].scrolls) continue;
    State& s = states[hits[i].id];
    const Rect view = s.rect;
    // Where the target sits in the area's content, whatever moved since the layout.
    const float top = target.y - view.y + s.laidScrollY;
    // For a view at y 100, 200 high and unscrolled, a target at 350, 40 high, has top 250. Its end
    // at 290 lies beyond 200, so scrollY becomes 90, and the target then ends at 300, exactly the
    // view's bottom edge.
    if (top < s.scrollY) {
      s.scrollY = top;
    } else if (top + target.h > s.scrollY + view.h) {
      // The minimum matters for a target taller than the view: its top is shown rather than its
      // end.
      s.scrollY = std::min(top, top + target.h - view.h);
    }
    target.y -= s.scrollY - s.laidScrollY;  // as the outer areas will see it
  }
}

// Routes input against the hit list of the last layout. Pointer presses and clicks are noted in
// states, wheel, keys and text are queued with their chain; the next build picks both up.
void Context::feed(const InputEvent& e) {
  Impl& m = *impl_;
  m.wantsFrame = true;
  m.fed = true;
  auto senseOf = [&](Id id) -> uint8_t {
    auto it = m.hitIndex.find(id);
    return it == m.hitIndex.end() ? 0 : m.hits[it->second].sense;
  };
  switch (e.kind) {
    case InputEvent::Kind::kPointerMove:
      m.pointer = {e.x, e.y};
      m.hoverChain = m.chainAt(m.pointer);
      m.hoverMoved = true;
      break;
    case InputEvent::Kind::kPointerLeave:
      if (m.pointerDown) break;  // a drag keeps its last position until the release
      m.pointer = {-1e9f, -1e9f};
      m.hoverChain.clear();
      break;
    case InputEvent::Kind::kPointerDown: {
      m.pointer = {e.x, e.y};
      m.hoverChain = m.chainAt(m.pointer);
      m.pointerDown = true;
      m.active = 0;
      Id focus = 0;
      // Walks from the innermost element outwards and picks two targets that may differ: a plain
      // clickable inside a focusable one gets the press while the outer one gets the focus. With
      // nothing focusable in the chain the press clears the focus.
      for (Id id : m.hoverChain) {
        uint8_t s = senseOf(id);
        if (!m.active && (s & (kSenseClick | kSenseDrag | kSenseFocus))) m.active = id;
        if (!focus && (s & kSenseFocus)) focus = id;
      }
      m.focus = focus;
      m.focusVisible = false;
      m.tooltipOwner = 0;  // a press hides the tooltip until the pointer moves on
      if (m.active) {
        State& s = m.states[m.active];
        s.pressedAt = true;
        s.pressPoint = m.pointer;
      }
      break;
    }
    case InputEvent::Kind::kPointerUp: {
      m.pointer = {e.x, e.y};
      m.hoverChain = m.chainAt(m.pointer);
      // A click needs the release over the pressed element or one of its descendants, so dragging
      // off before letting go cancels it. Press and release may both come between two frames; the
      // flag in the state survives until the build.
      if (m.active && m.inChain(m.hoverChain, m.active)) {
        auto it = m.states.find(m.active);
        if (it != m.states.end()) it->second.clicked = true;
      }
      m.active = 0;
      m.pointerDown = false;
      break;
    }
    // Goes to what lies under the wheel event's own position, and the chain is fixed now, so later
    // pointer moves do not redirect it.
    case InputEvent::Kind::kWheel: m.events.push_back({e, m.chainAt({e.x, e.y})}); break;
    case InputEvent::Kind::kKeyDown:
      // While there is anything to focus, Tab is used up here and no handler sees it. With an
      // empty order it goes on as an ordinary key.
      if (e.key == Key::kTab && !m.focusOrder.empty()) {
        auto it = std::find(m.focusOrder.begin(), m.focusOrder.end(), m.focus);
        int n = int(m.focusOrder.size());
        // With three stops, Tab goes from 2 to 0 and Shift+Tab from 0 to 2. Without a current stop
        // (-1), Tab starts at 0 and Shift+Tab at 2.
        int at = it == m.focusOrder.end() ? -1 : int(it - m.focusOrder.begin());
        if (e.mods & kShift) {
          at = at < 0 ? n - 1 : (at + n - 1) % n;
        } else {
          at = (at + 1) % n;
        }
        m.focus = m.focusOrder[at];
        m.focusVisible = true;
        m.revealFocus();
        break;
      }
      [[fallthrough]];
    case InputEvent::Kind::kText:
      if (e.kind == InputEvent::Kind::kKeyDown && m.focus) m.focusVisible = true;
      // Stores the chain of the focus at this moment, which focusedEvents depends on.
      m.events.push_back({e, m.focusChain()});
      break;
  }
}

// ---------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------

void Context::key(std::string_view key) {
  if (impl_->hasKey) {
    impl_->reportMisuse(
        base::sprintf("ui: key(\"%s\") replaced by key(\"%.*s\") before any element used it; give one key per element",
                      impl_->key.c_str(), int(key.size()), key.data()));
  }
  impl_->hasKey = true;
  impl_->key.assign(key);
}

// The number becomes decimal text, so key(5) and key("5") name the same element.
void Context::key(int64_t key) { this->key(std::string_view(base::sprintf("%lld", static_cast<long long>(key)))); }

// Looks the key up under the innermost open element, so it must be called where the element itself
// is built. The answer is from the last layout, and an empty rectangle when there is no state for
// that key.
Rect Context::boundsOf(std::string_view key) const {
  const Impl& m = *impl_;
  Id parent = m.open.empty() ? 0 : m.nodes[m.open.back()].id;
  const State* s = m.findState(hashId(parent, key));
  return s ? s->rect : Rect{};
}

El Context::beginBox() { return El(this, impl_->newNode(NodeKind::kBox, true)); }
El Context::beginRow() { return El(this, impl_->newNode(NodeKind::kRow, true)); }
El Context::beginColumn() { return El(this, impl_->newNode(NodeKind::kColumn, true)); }
El Context::beginGrid(int columns) {
  int32_t i = impl_->newNode(NodeKind::kGrid, true);
  impl_->nodes[i].columns = std::max(1, columns);
  return El(this, i);
}
El Context::beginScroll() {
  int32_t i = impl_->newNode(NodeKind::kScroll, true);
  impl_->nodes[i].clip = true;
  return El(this, i);
}

void Context::end() {
  Impl& m = *impl_;
  if (m.hasKey) {
    m.reportMisuse(
        base::sprintf("ui: key(\"%s\") was not followed by an element before end(); give keys only right before the "
                      "element they name",
                      m.key.c_str()));
    // Otherwise the key would pass to the next element added to the outer container.
    m.hasKey = false;
  }
  // The root is closed by endFrame alone, so an extra end() is reported and leaves it open.
  if (m.open.size() <= 1) {
    m.reportMisuse(
        "ui: end() without a matching begin; remove the extra end() or add the missing "
        "beginBox/beginRow/beginColumn/beginGrid/beginScroll");
    return;
  }
  m.close(m.open.back());
  m.open.pop_back();
}

El Context::text(std::string_view text) {
  int32_t i = impl_->newNode(NodeKind::kText, false);
  impl_->nodes[i].text.assign(text);
  impl_->nodes[i].role = AccessibleNode::Role::kText;
  return El(this, i);
}

El Context::icon(const toolkit::Path& path, float strokeUnits) {
  int32_t i = impl_->newNode(NodeKind::kIcon, false);
  // Only the address is kept, so the path must outlive the node.
  impl_->nodes[i].path = &path;
  impl_->nodes[i].strokeUnits = strokeUnits;
  return El(this, i);
}

El Context::painter(PaintFn fn) {
  int32_t i = impl_->newNode(NodeKind::kPainter, false);
  impl_->nodes[i].paint = std::move(fn);
  return El(this, i);
}

El Context::spacer() { return El(this, impl_->newNode(NodeKind::kSpacer, false)); }

TextMetrics Context::measureText(std::string_view text, const TextStyle& style, float maxWidth) {
  return impl_->measureText(text, style, maxWidth);
}

// ---------------------------------------------------------------------------
// El
// ---------------------------------------------------------------------------

El::El(Context* ctx, int32_t index) : ctx_(ctx), index_(index), frame_(ctx->impl_->frameNo) {}

bool El::valid() const {
  if (!ctx_) return false;
  const Context::Impl& m = *ctx_->impl_;
  // The frame number is what exposes an old handle: its index may well exist again, but for
  // another element. Handles stay valid after endFrame until the next beginFrame.
  return frame_ == m.frameNo && index_ >= 0 && index_ < int32_t(m.nodes.size());
}

Node& El::node() const {
  // Setters on an invalid handle write here, so chained calls keep working without touching a real
  // element. It is reset on each use, so nothing carries over.
  static Node scratch;
  if (!valid()) {
    if (ctx_)
      ctx_->impl_->reportMisuse(
          "ui: an element handle from an earlier frame was used; keep El handles only until the next beginFrame");
    scratch = Node{};
    return scratch;
  }
  return ctx_->impl_->nodes[index_];
}

#define NODE (node())

Id El::id() const { return NODE.id; }
bool El::clicked() const {
  if (!valid()) {
    (void)NODE;  // reports the misuse
    return false;
  }
  return ctx_->impl_->clicked(index_);
}
bool El::hovered() const {
  if (!ctx_) return false;
  NODE.sense |= kSenseClick;
  // The chain includes ancestors, so hovering over a child also counts as hovering over its
  // container.
  return ctx_->impl_->inChain(ctx_->impl_->hoverChain, NODE.id);
}
bool El::pressed() const {
  if (!ctx_) return false;
  NODE.sense |= kSenseClick;
  // Stays true while the button is held even if the pointer has left the element; only the later
  // click depends on where the release happens.
  return ctx_->impl_->pointerDown && ctx_->impl_->active == NODE.id;
}
// The id is tested because a focus of 0 means nobody, which a node without an id would otherwise
// match.
bool El::focused() const { return ctx_ && NODE.id && ctx_->impl_->focus == NODE.id; }
bool El::focusVisible() const { return focused() && ctx_->impl_->focusVisible; }
bool El::changed() const { return NODE.changed; }
Rect El::bounds() const {
  if (!ctx_) return {};
  const State* s = ctx_->impl_->findState(NODE.id);
  return s ? s->rect : Rect{};
}

El& El::width(float w) {
  // In this argument order std::max also turns NaN into 0, as in the other size setters.
  NODE.width = std::max(0.f, w);
  return *this;
}
El& El::height(float h) {
  NODE.height = std::max(0.f, h);
  return *this;
}
El& El::minWidth(float w) {
  NODE.minW = std::max(0.f, w);
  return *this;
}
El& El::minHeight(float h) {
  NODE.minH = std::max(0.f, h);
  return *this;
}
El& El::maxWidth(float w) {
  NODE.maxW = std::max(0.f, w);
  return *this;
}
El& El::maxHeight(float h) {
  NODE.maxH = std::max(0.f, h);
  return *this;
}
El& El::grow(float weight) {
  NODE.grow = std::max(0.f, weight);
  return *this;
}
El& El::padding(Edges e) {
  NODE.padding = e;
  return *this;
}
El& El::margin(Edges e) {
  NODE.margin = e;
  return *this;
}
El& El::gap(float g) {
  NODE.gap = std::max(0.f, g);
  return *this;
}
El& El::align(toolkit::Align a) {
  NODE.align = a;
  return *this;
}
El& El::justify(toolkit::Align a) {
  NODE.justify = a;
  return *this;
}
El& El::absolute() {
  NODE.absolute = true;
  return *this;
}
El& El::left(float v) {
  // Giving any edge offset takes the element out of the flow, so absolute() need not be called as
  // well.
  NODE.absolute = true;
  NODE.left = v;
  return *this;
}
El& El::top(float v) {
  NODE.absolute = true;
  NODE.top = v;
  return *this;
}
El& El::right(float v) {
  NODE.absolute = true;
  NODE.right = v;
  return *this;
}
El& El::bottom(float v) {
  NODE.absolute = true;
  NODE.bottom = v;
  return *this;
}
El& El::background(Color c) {
  NODE.hasFill = true;
  // Background and gradient replace each other; the later call wins.
  NODE.hasGradient = false;
  NODE.fill = c;
  return *this;
}
El& El::gradient(float angle, Color from, Color to) {
  NODE.hasFill = true;
  NODE.hasGradient = true;
  NODE.gradient = {angle, from, to};
  return *this;
}
El& El::border(float width, Color c) {
  NODE.borderWidth = std::max(0.f, width);
  NODE.borderColor = c;
  return *this;
}
El& El::radius(float r) {
  NODE.radius = std::max(0.f, r);
  return *this;
}
El& El::shadow(const toolkit::Shadow& s) {
  Node& n = NODE;
  if (n.shadowCount < 2) {
    n.shadows[n.shadowCount++] = s;
  } else {
    ctx_->impl_->reportMisuse("ui: more than two shadows on one element; keep one drop and one inset shadow");
  }
  return *this;
}
El& El::clip() {
  NODE.clip = true;
  return *this;
}
El& El::opacity(float o) {
  NODE.opacity = std::clamp(o, 0.f, 1.f);
  return *this;
}
El& El::paint(PaintFn fn) {
  NODE.paint = std::move(fn);
  return *this;
}
El& El::fontSize(float px) {
  NODE.textSet |= kSetSize;
  NODE.ownStyle.size = px;
  return *this;
}
El& El::fontWeight(int w) {
  NODE.textSet |= kSetWeight;
  NODE.ownStyle.weight = std::clamp(w, 100, 900);
  return *this;
}
El& El::letterSpacing(float px) {
  NODE.textSet |= kSetSpacing;
  NODE.ownStyle.letterSpacing = px;
  return *this;
}
El& El::tabular(bool on) {
  NODE.textSet |= kSetTabular;
  NODE.ownStyle.tabular = on;
  return *this;
}
El& El::singleLine(bool on) {
  NODE.textSet |= kSetSingle;
  NODE.ownStyle.singleLine = on;
  return *this;
}
El& El::textColor(Color c) {
  NODE.textSet |= kSetColor;
  NODE.ownColor = c;
  return *this;
}
El& El::fontFamily(std::string f) {
  NODE.textSet |= kSetFamily;
  NODE.ownStyle.family = std::move(f);
  return *this;
}
El& El::tooltip(std::string text) {
  NODE.tooltip = std::move(text);
  return *this;
}
El& El::label(std::string text) {
  NODE.label = std::move(text);
  return *this;
}
El& El::cursor(toolkit::Cursor c) {
  NODE.hasCursor = true;
  NODE.cursor = c;
  // A hand promises a click, so the element also becomes a target for presses.
  if (c == toolkit::Cursor::kHand) NODE.sense |= kSenseClick;
  return *this;
}
El& El::focusRing(bool on) {
  NODE.focusRing = on;
  return *this;
}
El& El::onInput(InputHandler handler) {
  if (!valid()) {
    (void)NODE;  // reports the misuse
    return *this;
  }
  Node& n = NODE;
  n.handler = std::move(handler);
  // A leaf or an already closed container has no close() ahead, so its events are delivered now.
  // An open container gets them at its end(), after its children.
  if (n.closed) ctx_->impl_->dispatch(index_);
  return *this;
}
El& El::menu(const MenuFn& items) {
  if (!valid()) {
    (void)NODE;
    return *this;
  }
  ctx_->impl_->nodes[index_].hasMenu = true;
  // Calls the function during this call or not at all and does not store it, so it may capture
  // locals by reference.
  ctx_->impl_->runMenu(index_, items);
  return *this;
}

El& El::button() {
  if (!valid()) {
    (void)NODE;
    return *this;
  }
  Context::Impl& m = *ctx_->impl_;
  Node& n = NODE;
  n.sense |= kSenseClick | kSenseFocus;
  n.role = AccessibleNode::Role::kButton;
  // Space or Enter while focused sets the same flag as a pointer click. It happens in this call,
  // so button() has to come before clicked() for the key to count in the same frame.
  for (PendingEvent* e : m.focusedEvents(index_)) {
    if (e->event.kind == InputEvent::Kind::kKeyDown && (e->event.key == Key::kSpace || e->event.key == Key::kEnter)) {
      m.stateOf(index_).clicked = true;
      e->consumed = true;
    }
  }
  return *this;
}

El& El::tabList() {
  NODE.role = AccessibleNode::Role::kTabList;
  return *this;
}

El& El::tab(bool selected) {
  button();
  Node& n = NODE;
  // Set after button(), which would otherwise overwrite it with its own role.
  n.role = AccessibleNode::Role::kTab;
  n.selectable = true;
  n.selected = selected;
  return *this;
}

El& El::selectable(bool selected) {
  Node& n = NODE;
  n.selectable = true;
  n.selected = selected;
  return *this;
}

#undef NODE

// ---------------------------------------------------------------------------
// Requests from assistive technology
// ---------------------------------------------------------------------------

bool Context::Impl::request(Id id, uint8_t action, Request r) {
  // A short list, searched only when a request comes: nothing per frame.
  auto it = std::find_if(access.begin(), access.end(), [id](const AccessibleNode& a) { return a.id == id; });
  // Accepts only an element in the current accessibility list that offers the action. True means
  // the request is queued for the next beginFrame, not that it has taken effect.
  if (!id || it == access.end() || !(it->actions & action)) return false;
  requests.push_back(std::move(r));
  wantsFrame = true;
  fed = true;
  return true;
}

const Request* Context::Impl::requestFor(int32_t i, Request::Kind kind) const {
  // The result points into delivering, so it holds only until endFrame clears that list.
  const Request* found = nullptr;
  for (const Request& r : delivering)
    if (r.id == nodes[i].id && r.kind == kind) found = &r;  // the latest wins
  return found;
}

bool Context::invoke(Id id) { return impl_->request(id, AccessibleNode::kInvoke, {Request::Kind::kClick, id}); }
// Queues the same click as invoke; the two differ only in the action the element has to offer.
bool Context::toggle(Id id) { return impl_->request(id, AccessibleNode::kToggle, {Request::Kind::kClick, id}); }
bool Context::setValue(Id id, double value) {
  // NaN and infinity are refused before anything is queued, so a control never receives them as a
  // requested value.
  if (!std::isfinite(value)) return false;
  return impl_->request(id, AccessibleNode::kSetValue, {Request::Kind::kValue, id, value});
}
bool Context::setText(Id id, std::string text) {
  return impl_->request(id, AccessibleNode::kSetText, {Request::Kind::kText, id, 0, std::move(text)});
}
bool Context::focus(Id id) { return impl_->request(id, AccessibleNode::kFocus, {Request::Kind::kFocus, id}); }

}  // namespace toolkit
