// A conventional command-line option parser: each option is written with one
// or two dashes; string and duration options take "--name=value" or the next
// argument; booleans are set by their bare name or "--name=true|false".
// Parsing stops at the first argument that is not an option (or after "--").
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace base {

class FlagSet {
 public:
  explicit FlagSet(std::string program) : program_(std::move(program)) {}
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  // The pointers must outlive Parse. Options are listed in this order.
  void addBool(bool* target, std::string name, bool fallback, std::string help);
  void addString(std::string* target, std::string name, std::string fallback, std::string help);
  void addDuration(std::chrono::nanoseconds* target, std::string name, std::chrono::nanoseconds fallback,
                   std::string help);

  enum class Outcome { kOk, kHelp, kError };
  struct Parsed {
    Outcome outcome = Outcome::kOk;
    std::string error;              // set for Outcome::kError
    std::vector<std::string> rest;  // the arguments after the options
  };
  Parsed parse(const std::vector<std::string>& args);
  // A string option whose every occurrence is handed to `take` in the order
  // given; `take` returns an empty text to accept it, else why not.
  void addFunc(std::string name, std::string help, std::function<std::string(const std::string& value)> take);

  // "Usage of <program>:" and each option with its type and help text.
  std::string usage() const;

 private:
  enum class Kind { kBool, kString, kDuration, kFunc };
  struct Flag {
    std::string name;
    Kind kind;
    void* target;
    std::string help;
    std::function<std::string(const std::string&)> take;  // kFunc
  };
  const Flag* find(const std::string& name) const;
  bool set(const Flag& flag, const std::string& value, std::string& error) const;

  std::string program_;
  std::vector<Flag> flags_;
};

}  // namespace base
