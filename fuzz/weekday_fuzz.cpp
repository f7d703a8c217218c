// Date texts of the screen-time chart: any bytes give an empty text, 今天
// or a weekday name, and only a text written as a calendar date gives more
// than the empty one.
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/panel/tabs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr std::chrono::local_days kToday{std::chrono::year(2026) / 12 / 24};
  const std::string name = app::weekday(text, kToday);
  if (name.empty()) return 0;
  if (text.size() != 10) std::abort();
  static const std::string_view kNames[] = {"今天", "周日", "周一", "周二", "周三", "周四", "周五", "周六"};
  bool known = false;
  for (std::string_view n : kNames) known = known || n == name;
  if (!known) std::abort();
  if ((name == "今天") != (text == "2026-12-24")) std::abort();
  return 0;
}
