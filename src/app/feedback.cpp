// Adjustment feedback: one record per VCP code follows a request from the
// write to the read-back.
#include "app/feedback.h"

#include "app/store.h"

namespace app {

// TO BE FILLED (next commit).
std::string adjustingLabel(double) { return {}; }
std::string sentLabel(double) { return {}; }
std::string unconfirmedLabel(double) { return {}; }
std::string differsLabel(double) { return {}; }
double percentOf(int64_t, int64_t) { return 0; }
int roundHalfAway(double) { return 0; }
std::pair<int, bool> rescaleRetryTarget(int, int, int) { return {0, false}; }
void runAdjustmentIO(const base::ResultSlot<display::WriteResult>&, const base::CancelSignal&,
                     const std::function<display::VCPValue()>&, const std::function<void(const display::WriteResult&)>&,
                     const std::function<void(const display::VCPValue&)>&) {}

// Returns a reference into feedback, not a copy, so what a caller changes through it is changed in
// the record itself. Each code leads to its own record, and asking again for the same code reaches
// the same one.
adjustment& store::adjustmentFor(uint8_t code) { return feedback[code]; }
uint64_t store::beginAdjustment(uint8_t, int, int) { return 0; }
void store::writeAdjustment(uint8_t, int, int) {}
bool store::adjustmentCurrent(uint8_t, uint64_t, uint64_t, std::string_view) const { return false; }
void store::finishAdjustmentRead(uint8_t, int, int, bool) {}
void store::failAdjustment(uint8_t) {}
void store::observeActual(uint8_t, int, int) {}
void store::rememberActual(uint8_t, int, double) {}
void store::retryControl(uint8_t) {}
void store::finishLANAdjustment(int, bool) {}
void store::discardAdjustment(uint8_t) {}
// Drops the records of all codes at once. A reference obtained earlier from adjustmentFor is
// dangling after this, so callers have to fetch the record again instead of keeping it across the
// call.
void store::discardAdjustments() { feedback.clear(); }
bool store::adjustmentsPending() const { return false; }
feedbackView store::controlFeedback(uint8_t) const { return {}; }
void store::showActual(uint8_t, int, int) {}

}  // namespace app
