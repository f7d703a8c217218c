// The single-instance channel's messages come from another process: never
// crash, and what is accepted stays within the bounds and packs back to the
// same bytes; the answer a running instance sends decodes only as a status
// of 0, 1 or 2.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/shell/command.h"
#include "app/shell/options.h"
#include "base/flags.h"
#include "platform/handover.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (base::Result<platform::HandOver> h = platform::unpackHandOver(bytes)) {
    if (h->args.size() > platform::kMaxHandOverArgs) std::abort();
    if (platform::packHandOver(*h) != bytes) std::abort();
    // The running instance parses the arguments as a command: every
    // --monitor after the first is a target of its own.
    app::Options o;
    base::FlagSet flags("vexo");
    app::registerOptions(flags, o);
    if (flags.parse(h->args).outcome == base::FlagSet::Outcome::kOk) {
      const std::vector<app::Target> targets = o.command.targets();
      if (targets.size() != 1 + o.command.more.size()) std::abort();
      for (size_t i = 1; i < targets.size(); ++i)
        if (targets[i].monitor.empty()) std::abort();
    }
  }
  if (base::Result<platform::CommandRequest> r = platform::unpackCommandRequest(bytes)) {
    if (!platform::validToken(r->token)) std::abort();
    if (platform::packCommandRequest(*r) != bytes) std::abort();
  }
  if (base::Result<platform::CommandAnswer> a = platform::unpackCommandAnswer(bytes)) {
    if (!platform::validToken(a->token) || bytes.size() > platform::kMaxAnswerBytes) std::abort();
  }
  if (base::Result<app::Answer> a = app::decodeAnswer(bytes)) {
    if (a->status < 0 || a->status > 2) std::abort();
    if (app::encodeAnswer(*a) != bytes) std::abort();
  }
  // The value options' grammar takes the same outside text.
  for (app::Setting s :
       {app::Setting::kBrightnessLevel, app::Setting::kDim, app::Setting::kInputSource, app::Setting::kScene}) {
    if (base::Result<app::Step> step = app::parseStep(s, bytes)) {
      if (step->value < -100 || step->value > 255) std::abort();
    }
  }
  return 0;
}
