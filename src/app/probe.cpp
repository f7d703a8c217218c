/*
 * Writes a plain-text report on the displays straight to the given writer, piece by piece, and
 * returns nothing. Each monitor gets its identity, then its mode, then its DDC/CI readings; a step
 * that fails is left out or noted in the text, and the next one still runs. The LAN section comes
 * once, after the monitors, and sends a request only when a host was given. Monitor controls are
 * read here, not set.
 */
#include "app/probe.h"

#include "base/strings.h"
#include "display/ddc.h"
#include "display/modes.h"
#include "display/monitor.h"
#include "mitv/mitv.h"

namespace app {

// Only a text of length zero is replaced; one made of blanks is kept.
std::string orDefault(const std::string& text, const std::string& fallback) { return text.empty() ? fallback : text; }

namespace {

// The current mode line of one monitor; nothing when it cannot be read.
void writeMode(base::Writer& out, const display::Monitor& monitor) {
  std::optional<display::Mode> mode = display::CurrentMode(monitor);
  if (!mode) return;
  out.Write(base::Sprintf("Mode: %s @ %d Hz\n", mode->Title().c_str(), static_cast<int>(mode->RefreshRate)));
}

// The DDC/CI readings of one monitor: three controls and the capabilities.
void writeDDC(base::Writer& out, const display::Monitor& monitor) {
  auto opened = monitor.OpenDDC();
  if (!opened) {
    out.Write(base::Sprintf("DDC/CI unavailable: %s\n", opened.error().message().c_str()));
    return;
  }
  std::shared_ptr<display::DDC> ddc = *opened;
  struct Control {
    uint8_t code;
    const char* name;
  };
  static constexpr Control kControls[] = {{0x10, "brightness"}, {0x12, "contrast"}, {0x62, "volume"}};
  for (const Control& c : kControls) {
    display::VCPValue v = ddc->Get(c.code);
    // A failed reading still gets its line, so its numbers mean something only with readable=true.
    // A reading of 50 out of 100 for the first entry prints "VCP 0x10 brightness: current=50
    // maximum=100 readable=true".
    out.Write(base::Sprintf("VCP 0x%02X %s: current=%lld maximum=%lld readable=%s\n", c.code, c.name,
                            static_cast<long long>(v.current), static_cast<long long>(v.maximum),
                            v.ok ? "true" : "false"));
  }
  out.Write(base::Sprintf("Capabilities: %s\n", orDefault(ddc->Capabilities(), "not supplied").c_str()));
  // Must stay after the capabilities request, the last use of the connection.
  ddc->Close();
}

// One device-name request to the host given on the command line.
void writeLAN(base::Writer& out, const std::string& lanHost) {
  if (lanHost.empty()) {
    out.Write("\nLAN: disabled (no requests, no subnet scan)\n");
    return;
  }
  auto name = mitv::New(lanHost).DeviceName();
  // Without a name, value_or supplies an empty string, which is printed quoted.
  out.Write(base::Sprintf("\nExplicit LAN host %s: name=%s error=%s\n", lanHost.c_str(),
                          base::QuoteGo(name.value_or(std::string())).c_str(), name.error().message().c_str()));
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
