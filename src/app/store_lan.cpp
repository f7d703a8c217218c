// The LAN remote in the store: connection, inputs and volume.
//
// TO BE FILLED: the bodies below are placeholders that keep the call of
// panelOpened in place.
#include "app/store.h"

namespace app {

chaseResult chaseVolumeSteps(int start, const std::function<int64_t()>&, const std::function<bool()>&,
                             const std::function<base::Error(std::string_view)>&,
                             const std::function<base::Result<int>()>&) {
  return {.reading = start, .failed = true};
}

void store::connect() {}
void store::applyLANConnection(std::shared_ptr<const mitv::Link>, std::vector<mitv::Source>, int, base::Error) {}
void store::networkChanged() {}
void store::selectInput(int64_t, const std::string&) {}
const std::vector<mitv::Source>& store::sources() const { return ddcInputs; }
void store::setVolume(double) {}
int store::volumeMaximum() const { return 0; }
void store::chaseVolume() {}
void store::readVolume() {}
void store::finishVolumeRead(uint64_t, const std::string&, uint64_t, uint64_t, const std::shared_ptr<const mitv::Link>&,
                             base::Result<int>) {}
std::string store::inputChannel() const { return {}; }

}  // namespace app
