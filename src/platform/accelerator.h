// Accelerator strings: the text of a global shortcut as the settings store it
// and the user types it ("Ctrl+Alt+Up", "CmdOrCtrl+Shift+B", "Ctrl++").
//
// Parts are joined by "+", case-insensitive, white space around the text and
// around each part ignored; a trailing "++" or a lone "+" is the plus key.
// All parts but the last are modifiers: ctrl/control, alt/altgr/option,
// shift, super/meta/win/cmd/command, cmdorctrl/commandorcontrol (Ctrl). The
// last is the key: a character of the US keyboard, F1-F24, Num0-Num9, or a
// key name (space, tab, up, pageup, volumeup, printscreen, numadd, ...).
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace platform {

// Windows' RegisterHotKey modifier flags.
inline constexpr uint32_t kModAlt = 0x1;
inline constexpr uint32_t kModControl = 0x2;
inline constexpr uint32_t kModShift = 0x4;
inline constexpr uint32_t kModWin = 0x8;

struct Accelerator {
  uint32_t modifiers = 0;  // kMod* flags
  uint32_t key = 0;        // a Windows virtual-key code
  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Error ("platform: ..."): empty text, no key after the last "+", an unknown
// modifier or key; the message quotes the part as typed.
base::Result<Accelerator> parseAccelerator(std::string_view text);

// An accelerator that may be registered as a global shortcut: one that takes
// its key away from every other program, so it needs Ctrl, Alt or Win,
// except for the keys no typing uses (F13-F24, the media and volume keys).
// Error: as parseAccelerator, or that refusal.
base::Result<Accelerator> parseGlobalShortcut(std::string_view text);

}  // namespace platform
