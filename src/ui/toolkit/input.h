// Input events the host feeds to the toolkit, in window coordinates (DIPs).
#pragma once

#include <cstdint>
#include <string>

namespace toolkit {

enum class Key : uint8_t {
  kNone,
  kTab,
  kEnter,
  kEscape,
  kSpace,
  kBackspace,
  kDelete,
  kLeft,
  kRight,
  kUp,
  kDown,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kA,
  kC,
  kV,
  kX,  // with Ctrl: select all, copy, paste, cut
};

enum Modifiers : uint8_t { kNoMods = 0, kShift = 1, kCtrl = 2, kAlt = 4 };

struct InputEvent {
  enum class Kind : uint8_t {
    kPointerMove,   // x, y
    kPointerDown,   // x, y, primary button
    kPointerUp,     // x, y
    kPointerLeave,  // the pointer left the window
    kWheel,         // x, y of the pointer; wheelY in notches, positive when turned towards the user
    kKeyDown,       // key, mods (repeats arrive as more KeyDowns)
    kText,          // text: UTF-8 of typed characters, no control characters
  };
  Kind kind = Kind::kPointerMove;
  float x = 0;
  float y = 0;
  float wheelY = 0;
  Key key = Key::kNone;
  uint8_t mods = kNoMods;
  std::string text;

  static InputEvent move(float x, float y) { return {Kind::kPointerMove, x, y}; }
  static InputEvent down(float x, float y) { return {Kind::kPointerDown, x, y}; }
  static InputEvent up(float x, float y) { return {Kind::kPointerUp, x, y}; }
  static InputEvent leave() { return {Kind::kPointerLeave}; }
  static InputEvent wheelAt(float x, float y, float notches) { return {Kind::kWheel, x, y, notches}; }
  static InputEvent keyPress(Key k, uint8_t mods = kNoMods) { return {Kind::kKeyDown, 0, 0, 0, k, mods}; }
  static InputEvent typed(std::string utf8) { return {Kind::kText, 0, 0, 0, Key::kNone, kNoMods, std::move(utf8)}; }
};

enum class Cursor : uint8_t { kArrow, kHand, kText };

}  // namespace toolkit
