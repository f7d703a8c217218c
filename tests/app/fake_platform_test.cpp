#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <vector>

namespace support {
namespace {

// Posts wait in the one queue the test's loop drains, behind what is there.
TEST(FakeApplication, PostQueuesBehindReadyWorkAndIsDroppedOnceQuitting) {
  FakeApplication app;
  std::vector<int> order;
  app.whenReady([&] {
    order.push_back(1);
    EXPECT_TRUE(app.post([&] {
      order.push_back(3);
      app.quit();
      EXPECT_FALSE(app.post([&] { order.push_back(5); })) << "accepted while quitting";
    }));
  });
  EXPECT_TRUE(app.post([&] { order.push_back(2); }));
  EXPECT_TRUE(order.empty()) << "post ran its function inline";
  EXPECT_TRUE(app.run().ok());
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(app.post([&] { order.push_back(4); }));
  EXPECT_TRUE(app.queue.empty());
}

// As the real platform: one combination once, whatever its spelling; the
// system's reason passed on as it is.
TEST(FakeApplication, ShortcutsAreRefusedAsThePlatformRefusesThem) {
  FakeApplication app;
  app.systemRefuses["Ctrl+Alt+F12"] = "Hot key is already registered.";
  int pressed = 0;
  struct {
    const char* text;
    std::string error;
  } cases[] = {
      {"Ctrl+Alt+Up", ""},
      {" control + ALT + up ", "platform: shortcut \" control + ALT + up \" is already registered by this program"},
      {"Ctrl+Alt+F12", "Hot key is already registered."},
      {"Ctrl+", "platform: no key after \"Ctrl+\""},
  };
  for (auto& c : cases) {
    base::Error err = app.registerShortcut(c.text, [&] { ++pressed; });
    EXPECT_EQ(err.failed() ? err.message() : "", c.error) << c.text;
  }
  EXPECT_EQ(app.shortcuts.size(), 1u);
  EXPECT_TRUE(app.press("alt+ctrl+UP"));
  EXPECT_FALSE(app.press("Ctrl+Alt+F12"));
  EXPECT_EQ(pressed, 1);
  app.unregisterAllShortcuts();
  EXPECT_FALSE(app.press("Ctrl+Alt+Up"));
  EXPECT_TRUE(app.registerShortcut("Ctrl+Alt+Up", [] {}).ok()) << "still held after unregistering";
}

// The flyout's closed handler runs once, whoever closes it, and may drop
// the last reference but the fake's own.
TEST(FakeApplication, AFlyoutClosesOnceAndReportsIt) {
  FakeApplication app;
  auto icon = app.createTrayIcon("png", "Vexo");
  ASSERT_TRUE(icon.ok());
  auto made = app.createFlyout(**icon, {});
  ASSERT_TRUE(made.ok());
  std::shared_ptr<platform::Flyout> held = *made;
  int closed = 0;
  held->onClosed([&] {
    ++closed;
    held.reset();
  });
  held->show();
  ASSERT_EQ(app.flyout(), app.flyouts[0].get());
  app.flyout()->closeBySystem();
  app.flyouts[0]->close();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(app.flyout(), nullptr);
  EXPECT_FALSE(app.flyouts[0]->visible());
  icon->reset();
  EXPECT_EQ(app.tray, nullptr);
  EXPECT_EQ(app.log, (std::vector<std::string>{"tray created", "flyout created", "tray destroyed"}));
}

}  // namespace
}  // namespace support
