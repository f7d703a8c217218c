// JSON as the device and the settings file need it: member names matched
// without regard to letter case and applied in document order (so the last duplicate wins), invalid
// UTF-8 inside strings taken as U+FFFD, integers kept apart from fractions.
// nlohmann's parser does the syntax; this adds what it does not do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/result.h"

namespace base::json {

enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

struct Member;

struct Value {
  Kind kind = Kind::kNull;
  bool boolean = false;
  // Numbers: `integral` when the text was an integer that fits 64 bits
  // (`negative` then says whether `intValue` or `uintValue` holds it).
  bool integral = false;
  bool negative = false;
  int64_t intValue = 0;
  uint64_t uintValue = 0;
  double number = 0;
  std::string text;  // string content, or a number's source text
  std::vector<Value> items;
  std::vector<Member> members;  // in document order, duplicates kept
};

struct Member {
  std::string key;
  Value value;
};

// Nesting deeper than this is refused; nothing this program reads nests
// beyond a few levels.
inline constexpr size_t kMaxDepth = 512;

// One complete JSON text (surrounding white space allowed). Errors start
// with "json: ".
Result<Value> parse(std::string_view text);

// Member names match when they are equal after case folding. `name` is ASCII.
bool nameMatches(std::string_view key, std::string_view name);

// "string", "number", "object", ... as error messages name them.
const char* kindName(Kind kind);

// Decoding of one field. Null leaves `out` as it is; another kind, a
// fraction or an integer out of range is an error naming `field`.
Error readString(const Value& v, std::string_view field, std::string& out);
Error readBool(const Value& v, std::string_view field, bool& out);
Error readInt(const Value& v, std::string_view field, int64_t& out);
Error readDouble(const Value& v, std::string_view field, double& out);
// Null or an object; another kind is an error. (Null: a record left empty.)
Error expectObject(const Value& v, std::string_view field);

// Writing: a quoted string with <, >, & and U+2028/U+2029 escaped and invalid
// UTF-8 replaced by U+FFFD; a number in its shortest form (5, 0.25, 1e+21).
void appendString(std::string& out, std::string_view text);
Error appendNumber(std::string& out, double value);

}  // namespace base::json
