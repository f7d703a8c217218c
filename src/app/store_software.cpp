// Software dimming and scenes of the selected monitor.
//
// TO BE FILLED: the bodies below are placeholders that keep the calls of
// newStore, installMonitor, detect and shutdown in place.
#include "app/store.h"

namespace app {

void store::setSoftBrightness(double) {}
void store::apply(const scene&) {}
void store::applyGamma() {}
void store::rememberSoftware() {}
void store::rememberSoftwareFor(const std::string&) {}
void store::softwareChanged() {}
void store::loadSoftware(const std::string&) {}
void store::resetSoftware() {}
bool store::isActive(const scene&) const { return false; }

}  // namespace app
