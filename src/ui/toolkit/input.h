// Input events the host feeds to the toolkit, in window coordinates (DIPs).
#pragma once

#include <cstdint>
#include <string>

namespace toolkit {

enum class Key : uint8_t {
  None, Tab, Enter, Escape, Space, Backspace, Delete, Left, Right, Up, Down, Home, End, PageUp, PageDown,
  A, C, V, X,  // with Ctrl: select all, copy, paste, cut
};

enum Modifiers : uint8_t { kNoMods = 0, kShift = 1, kCtrl = 2, kAlt = 4 };

struct InputEvent {
  enum class Kind : uint8_t {
    PointerMove,   // x, y
    PointerDown,   // x, y, primary button
    PointerUp,     // x, y
    PointerLeave,  // the pointer left the window
    Wheel,         // x, y of the pointer; wheelY in notches, positive when turned towards the user
    KeyDown,       // key, mods (repeats arrive as more KeyDowns)
    Text,          // text: UTF-8 of typed characters, no control characters
  };
  Kind kind = Kind::PointerMove;
  float x = 0;
  float y = 0;
  float wheelY = 0;
  Key key = Key::None;
  uint8_t mods = kNoMods;
  std::string text;

  static InputEvent Move(float x, float y) { return {Kind::PointerMove, x, y}; }
  static InputEvent Down(float x, float y) { return {Kind::PointerDown, x, y}; }
  static InputEvent Up(float x, float y) { return {Kind::PointerUp, x, y}; }
  static InputEvent Leave() { return {Kind::PointerLeave}; }
  static InputEvent WheelAt(float x, float y, float notches) { return {Kind::Wheel, x, y, notches}; }
  static InputEvent KeyPress(Key k, uint8_t mods = kNoMods) { return {Kind::KeyDown, 0, 0, 0, k, mods}; }
  static InputEvent Typed(std::string utf8) { return {Kind::Text, 0, 0, 0, Key::None, kNoMods, std::move(utf8)}; }
};

enum class Cursor : uint8_t { Arrow, Hand, Text };

}  // namespace toolkit
