/*
 * Turns a deadline into a capped count of milliseconds, rounded up so that 0 strictly means
 * expired.
 */
#include "mitv/conn.h"

namespace mitv {

int remainingMillis(Clock::time_point deadline) {
  auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > 1 << 30 ? 1 << 30 : static_cast<int>(ms);
}

}  // namespace mitv
