/*
 * Builds and parses the channel's messages, whose fields are separated by zero bytes. Packing
 * checks nothing; the limits and text rules apply when the receiver unpacks. A command request
 * wraps a hand-over, so its parser cuts off the token and gives the rest to unpackHandOver.
 */
#include "platform/handover.h"

#include "base/error.h"
#include "base/text.h"

namespace platform {

namespace {

base::Error refused(const std::string& why) { return base::Error::make("platform: hand-over message " + why); }

// Printable UTF-8: arguments reach option parsing and the directory the log,
// neither has a use for control characters.
bool acceptablePart(std::string_view part) {
  if (part.size() > kMaxHandOverPart || !base::validUtf8(part)) return false;
  // Unsigned, because the bytes of a multi-byte UTF-8 character are 0x80 and up and would be
  // negative in a signed char, failing the test below.
  for (unsigned char c : part)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

bool validToken(std::string_view token) {
  if (token.size() != kTokenSize) return false;
  for (char c : token)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string packHandOver(const HandOver& handOver) {
  std::string payload = handOver.cwd;
  for (const std::string& a : handOver.args) {
    // The zero goes before each argument, so no arguments leaves the bare directory and an empty
    // last argument survives as a trailing zero.
    payload += '\0';
    payload += a;
  }
  return payload;
}

base::Result<HandOver> unpackHandOver(std::string_view bytes) {
  if (bytes.size() > kMaxHandOverBytes) return refused("too large");
  HandOver out;
  bool first = true;
  size_t start = 0;
  // n zeros give n + 1 parts, the first being the directory. Empty input therefore unpacks to an
  // empty directory with no arguments.
  for (;;) {
    size_t end = bytes.find('\0', start);
    std::string_view part = bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!acceptablePart(part)) return refused("has a malformed part");
    if (first) {
      out.cwd = std::string(part);
      first = false;
    } else {
      // Tested before adding: the 64th argument is taken, the 65th refuses the whole message.
      if (out.args.size() == kMaxHandOverArgs) return refused("has too many arguments");
      out.args.emplace_back(part);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

std::string packCommandRequest(const CommandRequest& request) {
  return request.token + '\0' + packHandOver(request.handOver);
}

base::Result<CommandRequest> unpackCommandRequest(std::string_view bytes) {
  size_t zero = bytes.find('\0');
  // A valid token is all hex digits, so the first zero can only be its end.
  if (zero == std::string_view::npos || !validToken(bytes.substr(0, zero))) return refused("has no valid token");
  CommandRequest out;
  out.token = std::string(bytes.substr(0, zero));
  // The size limit is applied to what follows the token, so a whole request may reach 32 + 1 +
  // 16384 = 16417 bytes.
  out.handOver = TRY(unpackHandOver(bytes.substr(zero + 1)));
  return out;
}

std::string packCommandAnswer(const CommandAnswer& answer) { return answer.token + '\0' + answer.body; }

base::Result<CommandAnswer> unpackCommandAnswer(std::string_view bytes) {
  // Here the limit covers the token and its zero too, leaving 65503 bytes for the body.
  if (bytes.size() > kMaxAnswerBytes) return refused("too large");
  size_t zero = bytes.find('\0');
  if (zero == std::string_view::npos || !validToken(bytes.substr(0, zero))) return refused("has no valid token");
  return CommandAnswer{std::string(bytes.substr(0, zero)), std::string(bytes.substr(zero + 1))};
}

}  // namespace platform
