/*
 * Reads JSON text into a tree of Value nodes, decodes single fields from it, and writes strings
 * and numbers back out. parse first runs sanitize, then lets nlohmann's event parser drive a
 * Builder, which attaches each value to the innermost open container. A handler that returns false
 * stops the parse, and parse turns the Builder's message into the Error. The read functions share
 * typeError for mismatches and touch their output only on success.
 */
#include "base/json.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/strings.h"
#include "base/text.h"

namespace base::json {

namespace {

// Value of the four hex digits at `at`, or -1 when fewer than four bytes remain or one is not a
// hex digit: 00e9 gives 233.
int hex4(std::string_view s, size_t at) {
  if (at + 4 > s.size()) return -1;
  int v = 0;
  for (size_t i = at; i < at + 4; ++i) {
    char c = s[i];
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// nlohmann refuses ill-formed UTF-8 and unpaired surrogate escapes in
// strings; they read as U+FFFD here. Rewrite them so, inside strings only.
std::string sanitize(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool inString = false;
  size_t pos = 0;
  while (pos < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[pos]);
    if (!inString) {
      inString = c == '"';
      out += s[pos++];
      continue;
    }
    if (c == '"') {
      inString = false;
      out += s[pos++];
    } else if (c == '\\') {
      if (pos + 1 < s.size() && s[pos + 1] == 'u' && hex4(s, pos + 2) >= 0) {
        int u = hex4(s, pos + 2);
        if (u >= 0xD800 && u <= 0xDBFF) {
          int low = pos + 7 < s.size() && s[pos + 6] == '\\' && s[pos + 7] == 'u' ? hex4(s, pos + 8) : -1;
          if (low >= 0xDC00 && low <= 0xDFFF) {
            out.append(s.substr(pos, 12));
            pos += 12;
          } else {
            out += "\\ufffd";
            pos += 6;
          }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
          out += "\\ufffd";
          pos += 6;
        } else {
          out.append(s.substr(pos, 6));
          pos += 6;
        }
      } else {
        out.append(s.substr(pos, 2));
        pos += 2;
      }
    } else if (c < 0x80) {
      out += s[pos++];
    } else {
      size_t start = pos;
      char32_t cp = decodeUtf8(s, pos);
      // U+FFFD after a single consumed byte marks ill-formed input; a real U+FFFD is three bytes
      // long and is copied.
      if (cp == 0xFFFD && pos - start == 1) {
        out += "\xEF\xBF\xBD";
      } else {
        out.append(s.substr(start, pos - start));
      }
    }
  }
  return out;
}

class Builder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  Value root;
  std::string error;

  bool null() override { return put(Value{}) != nullptr; }
  bool boolean(bool b) override {
    Value v;
    v.kind = Kind::kBool;
    v.boolean = b;
    return put(std::move(v)) != nullptr;
  }
  bool number_integer(number_integer_t n) override {
    Value v;
    v.kind = Kind::kNumber;
    v.integral = true;
    // Zero leaves `negative` false, and readInt then takes uintValue, so both integer fields are
    // filled.
    v.negative = n < 0;
    v.intValue = n;
    v.uintValue = static_cast<uint64_t>(n);
    v.number = static_cast<double>(n);
    v.text = std::to_string(n);
    return put(std::move(v)) != nullptr;
  }
  bool number_unsigned(number_unsigned_t n) override {
    Value v;
    v.kind = Kind::kNumber;
    v.integral = true;
    v.uintValue = n;
    // Above the int64 maximum this turns negative, so readers must use uintValue when `negative`
    // is false.
    v.intValue = static_cast<int64_t>(n);
    v.number = static_cast<double>(n);
    v.text = std::to_string(n);
    return put(std::move(v)) != nullptr;
  }
  bool number_float(number_float_t n, const string_t& s) override {
    if (!std::isfinite(n)) {
      error = "json: number " + s + " out of range";
      return false;
    }
    // Fractions, exponent forms and integers beyond 64 bits arrive here; `integral` stays false,
    // so readInt refuses even 2.0 and 1e3.
    Value v;
    v.kind = Kind::kNumber;
    v.number = n;
    v.text = s;
    return put(std::move(v)) != nullptr;
  }
  bool string(string_t& s) override {
    Value v;
    v.kind = Kind::kString;
    v.text = std::move(s);
    return put(std::move(v)) != nullptr;
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Kind::kObject); }
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return open(Kind::kArray); }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    std::string_view what = ex.what();
    // Drop nlohmann's "[json.exception.parse_error.101] " tag.
    if (size_t close = what.find("] "); !what.empty() && what[0] == '[' && close != std::string_view::npos)
      what.remove_prefix(close + 2);
    error = "json: " + std::string(what);
    return false;
  }

 private:
  // Stores a scalar or a new empty container: as the root when nothing is open, else at the end of
  // the innermost array or object. In an object it uses up key_, which key() must have set.
  Value* put(Value v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Value* top = stack_.back();
    if (top->kind == Kind::kArray) {
      top->items.push_back(std::move(v));
      return &top->items.back();
    }
    top->members.push_back(Member{std::move(key_), std::move(v)});
    return &top->members.back().value;
  }
  bool open(Kind kind) {
    // The 512th nested container still opens; the 513th ends the parse.
    if (stack_.size() >= kMaxDepth) {
      error = "json: exceeded max depth";
      return false;
    }
    Value v;
    v.kind = kind;
    // Parents never grow while a child is open, so the pointer stays valid.
    Value* slot = put(std::move(v));
    stack_.push_back(slot);
    return true;
  }

  // Open containers, outermost first, as pointers into the tree under root. A child is popped
  // before its parent takes another, so a reallocating vector leaves no stale pointer here.
  std::vector<Value*> stack_;
  std::string key_;
};

// A number is shown with its source text, as in "number 2.5". The field needs %.*s because a
// string_view need not end in zero.
Error typeError(const Value& v, std::string_view field, const char* want) {
  std::string got = v.kind == Kind::kNumber ? "number " + v.text : kindName(v.kind);
  return errorf("json: cannot unmarshal %s into %.*s of type %s", got.c_str(), static_cast<int>(field.size()),
                field.data(), want);
}

}  // namespace

Result<Value> parse(std::string_view text) {
  std::string clean = sanitize(text);
  Builder builder;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(clean.begin(), clean.end(), &builder);
  } catch (const std::exception& e) {
    builder.error = std::string("json: ") + e.what();
  }
  // A handler may stop the parse without a message, as binary does, hence the fallback text.
  if (!ok) return Error::make(builder.error.empty() ? "json: invalid input" : builder.error);
  return std::move(builder.root);
}

bool nameMatches(std::string_view key, std::string_view name) {
  size_t pos = 0;
  // Compares code points, not bytes, since one character of `name` may match several bytes of
  // `key`: the Kelvin sign takes three and equals k.
  for (char want : name) {
    if (pos >= key.size()) return false;
    char32_t c = decodeUtf8(key, pos);
    // Unicode simple folding maps these two onto ASCII letters.
    if (c == 0x212A) c = 'k';  // KELVIN SIGN
    if (c == 0x017F) c = 's';  // LATIN SMALL LETTER LONG S
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    char w = want >= 'A' && want <= 'Z' ? static_cast<char>(want + ('a' - 'A')) : want;
    if (c != static_cast<char32_t>(static_cast<unsigned char>(w))) return false;
  }
  // Leftover key text is a mismatch: "names" does not match "name".
  return pos == key.size();
}

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::kNull: return "null";
    case Kind::kBool: return "bool";
    case Kind::kNumber: return "number";
    case Kind::kString: return "string";
    case Kind::kArray: return "array";
    case Kind::kObject: return "object";
  }
  return "value";
}

Error readString(const Value& v, std::string_view field, std::string& out) {
  if (v.kind == Kind::kNull) return {};
  if (v.kind != Kind::kString) return typeError(v, field, "string");
  out = v.text;
  return {};
}

Error readBool(const Value& v, std::string_view field, bool& out) {
  if (v.kind == Kind::kNull) return {};
  if (v.kind != Kind::kBool) return typeError(v, field, "bool");
  out = v.boolean;
  return {};
}

Error readInt(const Value& v, std::string_view field, int64_t& out) {
  if (v.kind == Kind::kNull) return {};
  if (v.kind != Kind::kNumber || !v.integral) return typeError(v, field, "int64");
  // 9223372036854775807 passes and 9223372036854775808 is refused.
  if (!v.negative && v.uintValue > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return typeError(v, field, "int64");
  out = v.negative ? v.intValue : static_cast<int64_t>(v.uintValue);
  return {};
}

Error readDouble(const Value& v, std::string_view field, double& out) {
  if (v.kind == Kind::kNull) return {};
  if (v.kind != Kind::kNumber) return typeError(v, field, "float64");
  out = v.number;
  return {};
}

Error expectObject(const Value& v, std::string_view field) {
  if (v.kind == Kind::kNull || v.kind == Kind::kObject) return {};
  return typeError(v, field, "object");
}

void appendString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t pos = 0;
  while (pos < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      ++pos;
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '<':
        case '>':
        case '&':
        default:
          if (b < 0x20 || b == '<' || b == '>' || b == '&') {
            out += "\\u00";
            out += kHex[b >> 4];
            out += kHex[b & 15];
          } else {
            out += static_cast<char>(b);
          }
      }
      continue;
    }
    size_t start = pos;
    char32_t c = decodeUtf8(text, pos);
    if (c == 0xFFFD && pos - start == 1) {
      out += "\\ufffd";
    } else if (c == 0x2028 || c == 0x2029) {
      out += c == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  out += '"';
}

Error appendNumber(std::string& out, double value) {
  if (!std::isfinite(value))
    return errorf("json: unsupported value: %s", std::isnan(value) ? "NaN" : value > 0 ? "+Inf" : "-Inf");
  // The buffer cannot run out, so to_chars's error code is not checked: fixed form has at most 21
  // digits before the point, and shortest output stays far below 64 characters.
  char buf[64];
  double a = std::fabs(value);
  // Exponent form outside [1e-6, 1e21), plain decimals inside.
  bool exponent = a != 0 && (a < 1e-6 || a >= 1e21);
  // Zero is kept out of the exponent form, which would print it as 0e+00.
  auto r =
      std::to_chars(buf, buf + sizeof buf, value, exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string s(buf, r.ptr);
  if (exponent) {
    // The exponent without leading zeros: "1e-07" -> "1e-7".
    size_t n = s.size();
    // For "1e-07" n is 5 and the zero at index 3 goes. "1e-10" stays, and positive exponents here
    // start at 21.
    if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
  }
  out += s;
  return {};
}

}  // namespace base::json
