// The usage file's text. Reading walks the parser's events rather than a
// document tree, so member order (and with it "the last repeat counts") is
// that of the file, and a member of the wrong type costs only that member.
#include <cstdint>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/strings.h"
#include "base/text.h"
#include "usage/usage.h"

namespace usage {
namespace {

using Json = nlohmann::json;

enum class Field { kNone, kDay, kAwake, kActive };

bool equalFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

Field fieldNamed(std::string_view name) {
  if (equalFoldAscii(name, "day")) return Field::kDay;
  if (equalFoldAscii(name, "awake")) return Field::kAwake;
  if (equalFoldAscii(name, "active")) return Field::kActive;
  return Field::kNone;
}

// Depth 0 is outside everything, 1 inside the top object (members are dates),
// 2 inside one day's object or a non-object member's array; anything deeper
// is skipped.
class DaysReader final : public nlohmann::json_sax<Json> {
 public:
  Days days;

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t value) override {
    if (inDayField()) setCounter(value);
    return scalar();
  }
  bool number_unsigned(number_unsigned_t value) override {
    if (inDayField() && value <= uint64_t(std::numeric_limits<int64_t>::max())) setCounter(int64_t(value));
    return scalar();
  }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool string(string_t& value) override {
    if (inDayField() && field_ == Field::kDay) day_.day = value;
    return scalar();
  }
  bool binary(binary_t&) override { return scalar(); }

  bool start_object(std::size_t) override {
    if (depth_ == 0) topIsObject_ = true;
    if (atMember()) {
      inDay_ = true;
      day_ = Day{};
      field_ = Field::kNone;
    }
    ++depth_;
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ == 1) date_ = name;
    if (depth_ == 2 && inDay_) field_ = fieldNamed(name);
    return true;
  }
  bool end_object() override {
    --depth_;
    if (atMember() && inDay_) {
      days[date_] = std::move(day_);
      inDay_ = false;
    }
    return true;
  }
  bool start_array(std::size_t) override {
    scalar();
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
  bool topIsObject() const { return topIsObject_; }

 private:
  // At the value of one member of the top object.
  bool atMember() const { return depth_ == 1 && topIsObject_; }
  bool inDayField() const { return depth_ == 2 && inDay_; }

  // Any value that is not a day object, met as a member, reads as zeros.
  bool scalar() {
    if (atMember()) days[date_] = Day{};
    return true;
  }
  void setCounter(int64_t value) {
    if (field_ == Field::kAwake) day_.awake = value;
    if (field_ == Field::kActive) day_.active = value;
  }

  int depth_ = 0;
  bool topIsObject_ = false;
  bool inDay_ = false;
  std::string date_;
  Day day_;
  Field field_ = Field::kNone;
};

// One U+FFFD per byte that is not UTF-8, so a damaged byte in a text costs
// that text, not the whole history.
std::string replaceInvalidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) base::appendUtf8(out, base::decodeUtf8(text, pos));
  return out;
}

}  // namespace

base::Result<Days> parseDays(std::string_view text) {
  std::string repaired;
  if (!base::validUtf8(text)) {
    repaired = replaceInvalidUtf8(text);
    text = repaired;
  }
  DaysReader reader;
  // The text must be valid as a whole before any of it counts.
  if (!Json::sax_parse(text, &reader)) return base::Error::make("usage: the file is not JSON");
  if (!reader.topIsObject()) return base::Error::make("usage: the file is not a JSON object");
  return std::move(reader.days);
}

Days decodeDays(std::string_view text) {
  base::Result<Days> days = parseDays(text);
  return days ? std::move(*days) : Days{};
}

// The members are joined by hand: the library's order-keeping object looks
// every new name up among the earlier ones, which a large history would feel.
base::Result<std::string> encodeDays(const Days& days) {
  try {
    std::string text = "{";
    for (const auto& [date, day] : days) {
      if (text.size() > 1) text += ',';
      text += Json(date).dump();
      text += ':';
      text += nlohmann::ordered_json{{"day", day.day}, {"awake", day.awake}, {"active", day.active}}.dump();
    }
    text += '}';
    return text;
  } catch (const std::exception& e) {
    return base::errorf("usage: encode: %s", e.what());
  }
}

}  // namespace usage
