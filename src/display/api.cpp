#include "display/api.h"

#include <atomic>

namespace display {

Api& defaultApi();  // the system binding, or the empty Windows natively

namespace {
std::atomic<Api*> installed{nullptr};
}

Api& currentApi() {
  Api* api = installed.load(std::memory_order_acquire);
  return api ? *api : defaultApi();
}

ScopedApi::ScopedApi(Api& api) : previous_(installed.exchange(&api)) {}
ScopedApi::~ScopedApi() { installed.store(previous_); }

}  // namespace display
