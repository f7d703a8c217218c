/*
 * Turns shortcut text into modifier flags and a virtual-key code. parseAccelerator splits off the
 * last part, has keyOf look it up, then adds the flag of each part before it. parseGlobalShortcut
 * runs that first and then refuses a combination that would take an ordinary key from other
 * programs. The tables hold lower-case names, so text goes through lower before a lookup, while
 * errors quote it as typed.
 */
#include "platform/accelerator.h"

#include <string>
#include <vector>

#include "base/strings.h"

namespace platform {

namespace {

// One row of either name table: code is a virtual-key code in kKeyNames and a kMod flag in
// kModifierNames.
struct Named {
  std::string_view name;
  uint32_t code;
};

// Virtual-key codes by the names accelerator strings use.
constexpr Named kKeyNames[] = {
    {"plus", 0xBB},
    {"space", 0x20},
    {"tab", 0x09},
    {"capslock", 0x14},
    {"numlock", 0x90},
    {"scrolllock", 0x91},
    {"backspace", 0x08},
    {"delete", 0x2E},
    {"del", 0x2E},
    {"insert", 0x2D},
    {"ins", 0x2D},
    {"return", 0x0D},
    {"enter", 0x0D},
    {"up", 0x26},
    {"down", 0x28},
    {"left", 0x25},
    {"right", 0x27},
    {"home", 0x24},
    {"end", 0x23},
    {"pageup", 0x21},
    {"pagedown", 0x22},
    {"escape", 0x1B},
    {"esc", 0x1B},
    {"volumeup", 0xAF},
    {"volumedown", 0xAE},
    {"volumemute", 0xAD},
    {"medianexttrack", 0xB0},
    {"mediaprevioustrack", 0xB1},
    {"mediastop", 0xB2},
    {"mediaplaypause", 0xB3},
    {"printscreen", 0x2C},
    {"numdec", 0x6E},
    {"numadd", 0x6B},
    {"numsub", 0x6D},
    {"nummult", 0x6A},
    {"numdiv", 0x6F},
};

constexpr Named kModifierNames[] = {
    {"ctrl", kModControl},
    {"control", kModControl},
    {"alt", kModAlt},
    {"altgr", kModAlt},
    {"option", kModAlt},
    {"shift", kModShift},
    {"super", kModWin},
    {"meta", kModWin},
    {"win", kModWin},
    {"cmd", kModWin},
    {"command", kModWin},
    {"cmdorctrl", kModControl},
    {"commandorcontrol", kModControl},
};

// Punctuation of the US layout: the key that types it, and whether Shift is
// part of typing it.
struct Punctuation {
  char c;
  uint32_t code;
  // True adds kModShift to the result, so ? alone parses as Shift with the / key.
  bool shifted;
};
constexpr Punctuation kPunctuation[] = {
    {';', 0xBA, false},  {':', 0xBA, true},  {'=', 0xBB, false}, {',', 0xBC, false}, {'<', 0xBC, true},
    {'-', 0xBD, false},  {'_', 0xBD, true},  {'.', 0xBE, false}, {'>', 0xBE, true},  {'/', 0xBF, false},
    {'?', 0xBF, true},   {'`', 0xC0, false}, {'~', 0xC0, true},  {'[', 0xDB, false}, {'{', 0xDB, true},
    {'\\', 0xDC, false}, {'|', 0xDC, true},  {']', 0xDD, false}, {'}', 0xDD, true},  {'\'', 0xDE, false},
    {'"', 0xDE, true},   {')', 0x30, true},  {'!', 0x31, true},  {'@', 0x32, true},  {'#', 0x33, true},
    {'$', 0x34, true},   {'%', 0x35, true},  {'^', 0x36, true},  {'&', 0x37, true},  {'*', 0x38, true},
    {'(', 0x39, true},
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The part as typed, in quotes; a part pasted by mistake may be long.
std::string quotedPart(std::string_view part) {
  constexpr size_t kMaxShown = 32;
  if (part.size() <= kMaxShown) return base::quoteEscaped(part);
  return base::quoteEscaped(part.substr(0, kMaxShown)) + "…";
}

base::Error unknownKey(std::string_view part) { return base::Error::make("platform: unknown key " + quotedPart(part)); }

// Digits after a prefix ("f12" -> 12), 0 when there are none or too many.
int numberAfter(std::string_view text, std::string_view prefix) {
  // Takes one or two digits. Failure is -1, since 0 is a real result for num0.
  if (text.size() <= prefix.size() || text.size() > prefix.size() + 2 || !text.starts_with(prefix)) return -1;
  int n = 0;
  for (char c : text.substr(prefix.size())) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Gives the key with the modifiers that typing it implies: Shift for shifted punctuation,
// otherwise none. A capital letter adds no Shift, so B and b are the same key.
base::Result<Accelerator> keyOf(std::string_view part) {
  const std::string name = lower(part);
  if (name.size() == 1) {
    const char c = name[0];
    // The virtual-key codes of capital letters and digits equal their ASCII codes.
    if (c >= 'a' && c <= 'z') return Accelerator{0, static_cast<uint32_t>(c - 'a' + 'A')};
    if (c >= '0' && c <= '9') return Accelerator{0, static_cast<uint32_t>(c)};
    for (const Punctuation& p : kPunctuation)
      if (p.c == c) return Accelerator{p.shifted ? kModShift : 0, p.code};
    return unknownKey(part);
  }
  for (const Named& k : kKeyNames)
    if (k.name == name) return Accelerator{0, k.code};
  // F1 is 0x70 and the others follow on, so f24 gives 0x70 + 23 = 0x87; f0 and f25 end in the
  // error below.
  if (int f = numberAfter(name, "f"); f >= 1 && f <= 24) return Accelerator{0, static_cast<uint32_t>(0x70 + f - 1)};
  // The length test refuses num05, which numberAfter reads as 5; num5 gives 0x65.
  if (int n = numberAfter(name, "num"); n >= 0 && n <= 9 && name.size() == 4)
    return Accelerator{0, static_cast<uint32_t>(0x60 + n)};
  return unknownKey(part);
}

bool isModifier(std::string_view part) {
  const std::string name = lower(part);
  for (const Named& m : kModifierNames)
    if (m.name == name) return true;
  return false;
}

}  // namespace

base::Result<Accelerator> parseAccelerator(std::string_view text) {
  const std::string_view whole = trim(text);
  if (whole.empty()) return base::Error::make("platform: empty shortcut");

  // The plus key: alone, or written as the last part ("Ctrl++").
  std::string_view keyPart = "plus";
  std::string_view rest;
  if (whole == "+") {
    // the plus key alone
  } else if (whole.ends_with("++")) {
    // Both plus signs go, the separator and the key: Ctrl++ leaves Ctrl. A text of just ++ leaves
    // nothing and is the plus key alone.
    rest = whole.substr(0, whole.size() - 2);
  } else {
    const size_t last = whole.rfind('+');
    keyPart = trim(last == std::string_view::npos ? whole : whole.substr(last + 1));
    // Ctrl+Alt ends in a modifier and is reported here as lacking a key, not by keyOf as an
    // unknown one.
    if (keyPart.empty() || isModifier(keyPart)) return base::Error::make("platform: no key after " + quotedPart(whole));
    // With the + in front, rest would stay empty and the loop below would be skipped, so +A would
    // pass as A.
    if (last == 0) return base::Error::make("platform: empty part in " + quotedPart(whole));
    if (last != std::string_view::npos) rest = whole.substr(0, last);
  }

  Accelerator result = TRY(keyOf(keyPart));
  // rest does not shrink: start moves past each +, and the loop ends after the part that has no +
  // behind it.
  for (size_t start = 0; !rest.empty();) {
    const size_t plus = rest.find('+', start);
    const std::string_view part =
        trim(rest.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    const std::string name = lower(part);
    const Named* found = nullptr;
    for (const Named& m : kModifierNames)
      if (m.name == name) found = &m;
    if (found == nullptr) {
      // Ctrl++A comes here: its rest is Ctrl+, whose second part is empty.
      if (part.empty()) return base::Error::make("platform: empty part in " + quotedPart(whole));
      return base::Error::make("platform: unknown modifier " + quotedPart(part));
    }
    // Repeated modifiers do no harm: Ctrl+Control+A equals Ctrl+A.
    result.modifiers |= found->code;
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  return result;
}

base::Result<Accelerator> parseGlobalShortcut(std::string_view text) {
  const Accelerator a = TRY(parseAccelerator(text));
  constexpr uint32_t kVkF13 = 0x7C, kVkF24 = 0x87;
  constexpr uint32_t kVkVolumeMute = 0xAD, kVkMediaPlayPause = 0xB3;  // volume, then track keys
  // The second range relies on the volume and media codes being contiguous, 0xAD to 0xB3. F12 is
  // 0x7B, just below the first range, and needs a modifier.
  const bool standsAlone =
      (a.key >= kVkF13 && a.key <= kVkF24) || (a.key >= kVkVolumeMute && a.key <= kVkMediaPlayPause);
  // Shift does not count, as Shift+A is ordinary typing; Shift+F13 passes because its key stands
  // alone.
  if (!(a.modifiers & (kModControl | kModAlt | kModWin)) && !standsAlone)
    return base::Error::make("platform: " + quotedPart(trim(text)) +
                             " needs Ctrl, Alt or Win: a global shortcut takes its key from every program");
  return a;
}

}  // namespace platform
