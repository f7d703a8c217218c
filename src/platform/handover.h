// The messages of the single-instance channel: what a second start hands to
// the running instance and what the running instance answers. The bytes come
// from another process, so unpacking bounds every size and checks the text
// before anything acts on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace platform {

// Generous for a command line, small enough that a flood cannot pile up.
inline constexpr size_t kMaxHandOverBytes = 16 * 1024;
inline constexpr size_t kMaxHandOverArgs = 64;
inline constexpr size_t kMaxHandOverPart = 2048;  // one argument or the directory
inline constexpr size_t kMaxAnswerBytes = 64 * 1024;
// A command's token: random hex that the answer must carry back.
inline constexpr size_t kTokenSize = 32;

// A second start's working directory and arguments.
struct HandOver {
  std::string cwd;
  std::vector<std::string> args;
};

// A command start also names the token its answer must echo.
struct CommandRequest {
  std::string token;
  HandOver handOver;
};

struct CommandAnswer {
  std::string token;
  std::string body;
};

// Directory and arguments, zero-separated.
std::string packHandOver(const HandOver& handOver);
// Error ("platform: ..."): too large, too many or too long parts, text that
// is not UTF-8 or holds control characters.
base::Result<HandOver> unpackHandOver(std::string_view bytes);

// The token, a zero, then the hand-over.
std::string packCommandRequest(const CommandRequest& request);
base::Result<CommandRequest> unpackCommandRequest(std::string_view bytes);

// The token, a zero, then the body as it is (the caller decodes it).
std::string packCommandAnswer(const CommandAnswer& answer);
base::Result<CommandAnswer> unpackCommandAnswer(std::string_view bytes);

// True for exactly kTokenSize lowercase hexadecimal digits.
bool validToken(std::string_view token);

}  // namespace platform
