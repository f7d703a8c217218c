// Capabilities strings in the forms monitors actually send, for the parser
// tests, the channel tests and the fuzzer's seeds.
#pragma once

#include <string_view>

namespace support {

// A 27-inch office panel: spaced lists, input list DP, HDMI 1, HDMI 2.
inline constexpr std::string_view kCapsOffice27 =
    "(prot(monitor)type(LCD)model(P27Q)cmds(01 02 03 07 0C E3 F3)vcp(02 04 05 08 10 12 14(05 08 0B 0C) 16 18 1A 52 "
    "60(0F 11 12) 62 87 AC AE B2 B6 C6 C8 C9 D6(01 04 05) DC(00 02 03 05) DF E0 E1 E2(00 01 02 04 0E 12 14) "
    "F0(00 08) F1 F2 FD)mswhql(1)asset_eep(40)mccs_ver(2.1))";

// A gaming monitor that packs codes and values without spaces and writes the
// section name in capitals.
inline constexpr std::string_view kCapsPackedGaming =
    "(prot(monitor)type(lcd)model(XG32Q)cmds(01 02 03 07 0C F3)VCP(0204050810121416181A52"
    "60(0F1112)62878AAC AE B6 C6 C8 CA CC(02030405060A) D6(0104) DC(000103) DF)mccs_ver(2.2))";

// A USB-C docking monitor: the value list of 14 holds a nested group, the
// inputs are USB-C, DP and HDMI 1, and the reply ends in a line break.
inline constexpr std::string_view kCapsDockUSBC =
    "(prot(monitor) type(LCD) model(U3224D) cmds(01 02 03 07 0C E3 F3) vcp(02 04 05 08 10 12 14(01 05 06 08 "
    "0B(01 02)) 16 18 1A 52 60(1B 0F 11) AA(01 02 04) AC AE B6 C6 C8 C9 CA(01 02) D6(01 04 05) DC(00 03 05) DF "
    "E9(00 02) F0(0C) FD) mccs_ver(2.2) window1(type(PIP) area(25 25 1895 1175)))\r\n";

// A television-like display: brightness and contrast only, no input list.
inline constexpr std::string_view kCapsNoInputs =
    "(prot(display)type(lcd)model(TVX55)cmds(01 02 03 0C F3)vcp(10 12 DF)mccs_ver(2.0))";

// A reply cut short by the monitor in the middle of the input list.
inline constexpr std::string_view kCapsTruncated =
    "(prot(monitor)type(LCD)model(E24)cmds(01 02 03 0C F3)vcp(02 10 12 60(01 03 1";

// An older monitor that lists its commands but not its VCP codes.
inline constexpr std::string_view kCapsWithoutVCP =
    "(prot(monitor)type(CRT)model(Basic17)cmds(01 02 03 0C F3)mccs_ver(2.0))";

}  // namespace support
