#include "app/probe.h"

#include "base/strings.h"
#include "display/modes.h"
#include "display/monitor.h"

namespace app {

std::string orDefault(const std::string& text, const std::string& fallback) { return text.empty() ? fallback : text; }

namespace {

// The current mode line of one monitor; nothing when it cannot be read.
void writeMode(base::Writer& out, const display::Monitor& monitor) {
  std::optional<display::Mode> mode = display::CurrentMode(monitor);
  if (!mode) return;
  out.Write(base::Sprintf("Mode: %s @ %d Hz\n", mode->Title().c_str(), static_cast<int>(mode->RefreshRate)));
}

// The DDC/CI readings of one monitor: three controls and the capabilities.
void writeDDC(base::Writer& /*out*/, const display::Monitor& /*monitor*/) {}

// One device-name request to the host given on the command line.
void writeLAN(base::Writer& out, const std::string& lanHost) {
  (void)lanHost;
  out.Write("\nLAN: disabled (no requests, no subnet scan)\n");
}

}  // namespace

void probe(base::Writer& out, const std::string& lanHost) {
  out.Write("Vexo diagnostics \u2014 Windows monitor capabilities (read-only)\n");
  std::vector<display::Monitor> monitors = display::All();
  out.Write(base::Sprintf("Detected logical displays: %d\n", static_cast<int>(monitors.size())));
  for (const display::Monitor& m : monitors) {
    out.Write(base::Sprintf("\nMonitor: %s\nID: %s\nConnection: %s\n", m.Name.c_str(), m.ID().c_str(),
                            orDefault(m.Connection, "unknown").c_str()));
    writeMode(out, m);
    writeDDC(out, m);
  }
  writeLAN(out, lanHost);
}

}  // namespace app
