/*
 * Turns the text of a value option into a Step and packs an Answer into bytes and back. Parsing
 * needs no store or monitor: a scene becomes its id, an input a number or a checked name, and
 * everything else a whole number within the range of its setting. Whether the chosen monitor
 * offers the value is decided later, when CommandRun applies the step.
 */
#include "app/shell/command.h"

#include <algorithm>
#include <cmath>

#include "base/strings.h"
#include "display/ddc.h"

namespace app {

namespace {

struct Range {
  int low;
  int high;
  bool relative;  // +N / -N accepted
};

// Scenes and inputs never get here, since parseStep returns for them first; the default serves
// brightness, contrast and volume.
Range rangeOf(Setting setting) {
  switch (setting) {
    case Setting::kDim: return {static_cast<int>(kDimmingFloor), 100, false};
    case Setting::kWarmth: return {0, 100, false};
    default: return {0, 100, true};
  }
}

std::string describe(const Range& r) {
  return base::sprintf("a whole number from %d to %d%s", r.low, r.high, r.relative ? ", or +N / -N" : "");
}

// Digits only, at most three of them: nothing here is above 255.
std::optional<int> smallNumber(std::string_view text) {
  // The length limit also keeps n at 999 or less, so the sum below cannot overflow. Leading zeros
  // pass: "007" gives 7.
  if (text.empty() || text.size() > 3) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Requires the prefix and one or two digits, so a result lies within 0 to 255: "0x1B" gives 1 * 16
// + 11 = 27.
std::optional<int> hexByte(std::string_view text) {
  if (text.size() < 3 || text.size() > 4 || (text.substr(0, 2) != "0x" && text.substr(0, 2) != "0X"))
    return std::nullopt;
  int n = 0;
  for (char c : text.substr(2)) {
    int d = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    if (d < 0) return std::nullopt;
    n = n * 16 + d;
  }
  return n;
}

constexpr std::string_view kSceneAliases[] = {"day", "reading", "movie", "night"};
// Checks only the count. parseScene pairs both arrays by index, so a reordered preset needs its
// alias moved too.
static_assert(std::size(kSceneAliases) == std::size(kScenePresets));

// Whether some input value carries this name as the panel shows it.
bool knownInputName(std::string_view name) {
  const std::string wanted = base::toLowerAscii(name);
  for (int v = 0; v <= 0xFF; ++v)
    if (base::toLowerAscii(display::inputName(v)) == wanted) return true;
  return false;
}

}  // namespace

std::vector<Target> Command::targets() const {
  // The first target is present even with an empty monitor name, so the list is never empty.
  std::vector<Target> all{{.monitor = monitor, .steps = steps}};
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

bool Command::missingSteps() const {
  if (get) return false;
  for (const Target& t : targets())
    if (t.steps.empty()) return true;
  return false;
}

std::optional<SceneId> parseScene(std::string_view name) {
  const std::string wanted = base::toLowerAscii(name);
  for (size_t i = 0; i < std::size(kScenePresets); ++i)
    if (wanted == kScenePresets[i].name || wanted == kSceneAliases[i]) return kScenePresets[i].id;
  return std::nullopt;
}

base::Result<Step> parseStep(Setting setting, std::string_view text) {
  Step step{.setting = setting};
  if (setting == Setting::kScene) {
    std::optional<SceneId> scene = parseScene(text);
    if (!scene) return base::Error::make("not a scene: 日间, 阅读, 观影, 夜间 or day, reading, movie, night");
    step.value = static_cast<int>(*scene);
    return step;
  }
  if (setting == Setting::kInputSource) {
    if (std::optional<int> v = hexByte(text)) {
      step.value = *v;
      return step;
    }
    if (text.empty() || text.size() > 32 || !knownInputName(text))
      return base::Error::make("not an input: a name such as HDMI 1, DP or USB-C, or a VCP value such as 0x11");
    // The value stays 0 here; a non-empty name is what makes applyStep match by name.
    step.name = std::string(text);
    return step;
  }
  const Range range = rangeOf(setting);
  std::string_view digits = text;
  int sign = 0;
  // Only one sign is removed, so "+-5" fails in smallNumber.
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    sign = digits[0] == '+' ? 1 : -1;
    digits.remove_prefix(1);
  }
  std::optional<int> n = smallNumber(digits);
  // A signed number is limited by size alone: "-10" passes for brightness as a change of -10,
  // though -10 is below the range, while dim and warmth refuse any sign.
  if (!n || (sign != 0 && !range.relative) || (sign == 0 && (*n < range.low || *n > range.high)) ||
      (sign != 0 && *n > range.high))
    return base::Error::make(describe(range));
  step.value = sign < 0 ? -*n : *n;
  step.relative = sign != 0;
  return step;
}

std::string encodeAnswer(const Answer& answer) {
  return std::to_string(answer.status) + '\0' + answer.out + '\0' + answer.err;
}

base::Result<Answer> decodeAnswer(std::string_view bytes) {
  size_t first = bytes.find('\0');
  size_t second = first == std::string_view::npos ? first : bytes.find('\0', first + 1);
  // Exactly two zeros must be present, so neither text may contain one.
  if (second == std::string_view::npos || bytes.find('\0', second + 1) != std::string_view::npos)
    return base::Error::make("app: the running instance's answer is malformed");
  std::string_view status = bytes.substr(0, first);
  if (status != "0" && status != "1" && status != "2")
    return base::Error::make("app: the running instance's answer has no valid status");
  return Answer{status[0] - '0', std::string(bytes.substr(first + 1, second - first - 1)),
                std::string(bytes.substr(second + 1))};
}

}  // namespace app
