/*
 * Keeps a list of options and fills the caller's variables from command-line arguments. The add
 * calls that take a pointer store the default through it at once; parse then walks the arguments,
 * looks each name up with find and hands the text to set, which converts it by kind and stores it
 * or passes it to a callback. Options take effect as they are met, so those before a bad one have
 * already been applied when parse returns an error.
 */
#include "base/flags.h"

#include "base/duration.h"

namespace base {

void FlagSet::addBool(bool* target, std::string name, bool fallback, std::string help) {
  *target = fallback;
  flags_.push_back({std::move(name), Kind::kBool, target, std::move(help), {}});
}

void FlagSet::addString(std::string* target, std::string name, std::string fallback, std::string help) {
  *target = std::move(fallback);
  flags_.push_back({std::move(name), Kind::kString, target, std::move(help), {}});
}

void FlagSet::addDuration(std::chrono::nanoseconds* target, std::string name, std::chrono::nanoseconds fallback,
                          std::string help) {
  *target = fallback;
  flags_.push_back({std::move(name), Kind::kDuration, target, std::move(help), {}});
}

void FlagSet::addFunc(std::string name, std::string help, std::function<std::string(const std::string&)> take) {
  flags_.push_back({std::move(name), Kind::kFunc, nullptr, std::move(help), std::move(take)});
}

// If a name was added twice, the first one wins. The pointer leads into flags_, so adding another
// option may invalidate it.
const FlagSet::Flag* FlagSet::find(const std::string& name) const {
  for (const Flag& f : flags_)
    if (f.name == name) return &f;
  return nullptr;
}

namespace {

// Leaves out untouched when the text is not a listed spelling, so a bad value does not disturb
// what the variable held.
bool parseBool(const std::string& v, bool& out) {
  static const char* const kTruthy[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* const kFalsy[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (const char* t : kTruthy)
    if (v == t) return out = true, true;
  for (const char* f : kFalsy)
    if (v == f) return out = false, true;
  return false;
}

}  // namespace

// The casts rely on the add calls pairing each Kind with the matching pointer type.
bool FlagSet::set(const Flag& flag, const std::string& value, std::string& error) const {
  switch (flag.kind) {
    case Kind::kBool:
      if (!parseBool(value, *static_cast<bool*>(flag.target))) {
        error = "invalid boolean value \"" + value + "\" for -" + flag.name + ": parse error";
        return false;
      }
      return true;
    case Kind::kString: *static_cast<std::string*>(flag.target) = value; return true;
    case Kind::kFunc: {
      std::string why = flag.take(value);
      if (why.empty()) return true;
      error = "invalid value \"" + value + "\" for flag -" + flag.name + ": " + why;
      return false;
    }
    case Kind::kDuration: {
      auto d = parseDuration(value);
      if (!d) {
        error = "invalid value \"" + value + "\" for flag -" + flag.name + ": parse error";
        return false;
      }
      *static_cast<std::chrono::nanoseconds*>(flag.target) = *d;
      return true;
    }
  }
  return false;
}

FlagSet::Parsed FlagSet::parse(const std::vector<std::string>& args) {
  Parsed result;
  auto fail = [&](std::string message) {
    result.outcome = Outcome::kError;
    result.error = std::move(message);
    return result;
  };
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the options
        ++i;
        break;
      }
    }
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + arg);
    bool hasValue = false;
    std::string value;
    // Splits at the first '=', so "-a=b=c" gives a the value "b=c"; hasValue tells "-a=", an empty
    // value, from a bare "-a".
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    const Flag* flag = find(name);
    if (!flag) {
      // Reached only when no such option was added, so a program can define its own -h.
      if (name == "help" || name == "h") {
        result.outcome = Outcome::kHelp;
        return result;
      }
      return fail("flag provided but not defined: -" + name);
    }
    std::string error;
    // A boolean does not take the next argument: in "-v false" the word false ends the options and
    // lands in rest.
    if (flag->kind == Kind::kBool) {
      if (!set(*flag, hasValue ? value : "true", error)) return fail(error);
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) return fail("flag needs an argument: -" + name);
      // Taken whatever it looks like, even if it begins with a dash.
      value = args[++i];
    }
    if (!set(*flag, value, error)) return fail(error);
  }
  // Here i stands at the first unconsumed argument, past "--" if that ended the options.
  result.rest.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return result;
}

std::string FlagSet::usage() const {
  std::string out = "Usage of " + program_ + ":\n";
  for (const Flag& f : flags_) {
    out += "  -" + f.name;
    if (f.kind == Kind::kString || f.kind == Kind::kFunc) out += " string";
    if (f.kind == Kind::kDuration) out += " duration";
    out += "\n    \t" + f.help + "\n";
  }
  return out;
}

}  // namespace base
