#include "app/shell/probe.h"

#include "base/strings.h"
#include "display/backlight.h"
#include "display/ddc.h"
#include "display/modes.h"
#include "display/monitor.h"
#include "mitv/mitv.h"

namespace app {

// Returns a copy, so c_str() on the result stays valid until the end of the caller's full
// expression, even when `text` was a temporary.
std::string orDefault(const std::string& text, const std::string& fallback) { return text.empty() ? fallback : text; }

namespace {

// The current mode line of one monitor; nothing when it cannot be read.
void writeMode(base::Writer& out, const display::Monitor& monitor) {
  std::optional<display::Mode> mode = display::currentMode(monitor);
  if (!mode) return;
  out.write(base::sprintf("Mode: %s @ %d Hz\n", mode->title().c_str(), static_cast<int>(mode->refreshRate)));
}

// The advanced colour line of one monitor; nothing when the system does not
// say (Wine has no advanced colour).
void writeColour(base::Writer& out, const display::Monitor& monitor) {
  display::AdvancedColour colour = display::advancedColour(monitor.handle);
  if (!colour.enabled) return;
  if (!*colour.enabled) {
    out.write(colour.supported.value_or(false) ? "HDR: off (supported)\n" : "HDR: off\n");
    return;
  }
  const std::string white =
      colour.sdrWhiteNits ? base::sprintf("%.0f nits", *colour.sdrWhiteNits) : std::string("unknown");
  out.write("HDR: on, SDR white level " + white + "\n");
}

// The panel's own backlight, for a built-in display only.
void writeBacklight(base::Writer& out, const display::Monitor& monitor, const display::Backlight& backlight) {
  if (monitor.connection != "内置") return;
  out.write(base::sprintf("Backlight: %s\n", display::describe(backlight).c_str()));
}

// The DDC/CI readings of one monitor: three controls and the capabilities.
void writeDDC(base::Writer& out, const display::Monitor& monitor) {
  auto opened = monitor.openDDC();
  if (!opened) {
    out.write(base::sprintf("DDC/CI unavailable: %s\n", opened.error().message().c_str()));
    return;
  }
  std::shared_ptr<display::DDC> ddc = *opened;
  struct Control {
    uint8_t code;
    const char* name;
  };
  static constexpr Control kControls[] = {{0x10, "brightness"}, {0x12, "contrast"}, {0x62, "volume"}};
  for (const Control& c : kControls) {
    // A failed read still gets its line; readable=false is what tells it from a genuine reading.
    display::VCPValue v = ddc->get(c.code);
    out.write(base::sprintf("VCP 0x%02X %s: current=%lld maximum=%lld readable=%s\n", c.code, c.name,
                            static_cast<long long>(v.current), static_cast<long long>(v.maximum),
                            v.ok ? "true" : "false"));
  }
  out.write(base::sprintf("Capabilities: %s\n", orDefault(ddc->capabilities(), "not supplied").c_str()));
  // Closed only after the capabilities request, the last use of the connection. An early return
  // added above would skip this.
  ddc->close();
}

// One device-name request to the host given on the command line.
void writeLAN(base::Writer& out, const std::string& lanHost) {
  // Leaves before a Link is made, so without a host no request goes out.
  if (lanHost.empty()) {
    out.write("\nLAN: disabled (no requests, no subnet scan)\n");
    return;
  }
  auto name = mitv::Link(lanHost).deviceName();
  // The report spells a success the way it always has.
  const std::string error = name.ok() ? "<nil>" : name.error().message();
  // A failed request still fills the line: the name falls back to an empty string and error
  // carries the message.
  out.write(base::sprintf("\nExplicit LAN host %s: name=%s error=%s\n", lanHost.c_str(),
                          base::quoteEscaped(name.value_or(std::string())).c_str(), error.c_str()));
}

}  // namespace

void probe(base::Writer& out, const std::string& lanHost) {
  out.write("Vexo diagnostics \u2014 Windows monitor capabilities (read-only)\n");
  std::vector<display::Monitor> monitors = display::all();
  out.write(base::sprintf("Detected logical displays: %d\n", static_cast<int>(monitors.size())));
  // One WMI query for all of them (it costs Wine a noticeable time).
  std::vector<display::Backlight> backlights = display::findBacklights(monitors);
  for (size_t i = 0; i < monitors.size(); ++i) {
    const display::Monitor& m = monitors[i];
    out.write(base::sprintf("\nMonitor: %s\nID: %s\nConnection: %s\n", m.name.c_str(), m.id().c_str(),
                            orDefault(m.connection, "unknown").c_str()));
    writeMode(out, m);
    writeColour(out, m);
    writeBacklight(out, m, backlights[i]);
    writeDDC(out, m);
  }
  writeLAN(out, lanHost);
}

}  // namespace app
