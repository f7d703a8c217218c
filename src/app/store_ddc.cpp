// Hardware controls over DDC/CI: probing the selected monitor, refreshing
// the basic controls, reporting write errors and turning the user's changes
// into adjustments.
#include "app/store.h"

namespace app {

// TO BE FILLED (next commits).
void store::probeDDC() {}
ddcReading store::readDDC(display::DDC&, bool full) { return {.refreshed = !full}; }
void store::finishProbe(std::shared_ptr<display::DDC>, uint64_t, const std::string&, ddcReading) {}
void store::refreshDDC() {}
void store::finishRefresh(const std::shared_ptr<display::DDC>&, uint64_t, const std::string&, uint64_t, ddcReading) {}
void store::applyDDC(const ddcReading&) {}
void store::applyDDCValues(const ddcReading&) {}
void store::watchDDCErrors(std::shared_ptr<display::DDC>, uint64_t, std::string) {}
void store::setBrightness(double) {}
void store::setDDC(uint8_t, double) {}
void store::setControl(size_t) {}
void store::adjustBrightness(double) {}
double store::effectiveBrightness() const { return hasBrightness ? brightness : prefs.SoftBrightness; }

void store::closeChannel(std::shared_ptr<display::DDC> channel) const {
  if (!channel) return;
  env.background.Go([channel = std::move(channel)] { channel->Close(); });
}

}  // namespace app
