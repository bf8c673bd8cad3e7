// The logger's sink and level handling.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/examples.hpp"
#include "support/log_capture.hpp"

namespace quarn_package {
namespace {

// tile_image emits its event at Trace, so a capture at Info sees nothing. With no sink at all the
// call still succeeds.
TEST(Logger, NoSinkNoEventAndLevelsAboveTheMaximumAreDropped) {
  const Application app = testing::minimal_application();
  {
    testing::LogCapture info(log::Level::Info);
    ASSERT_TRUE(app.tile_image(0));  // a trace event: not delivered at Info
    EXPECT_TRUE(info.events().empty());
  }
  // The Info capture was destroyed at the end of its block, so no sink is set here.
  ASSERT_TRUE(app.tile_image(0));  // no sink at all: nothing to observe, nothing breaks
  testing::LogCapture trace(log::Level::Trace);
  ASSERT_TRUE(app.tile_image(0));
  ASSERT_EQ(trace.events().size(), 1u);
  // load_base is the tile's lowest segment address, given as hex text.
  EXPECT_EQ(trace.events()[0].text("load_base"), "0x4c000");
}

TEST(Logger, SinkCanBeReplacedWhileOtherThreadsEmit) {
  const Application app = testing::minimal_application();
  std::atomic<bool> stop{false};
  std::atomic<int> delivered{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t) {
    writers.emplace_back([&] {
      std::vector<std::uint8_t> bytes;
      while (!stop) {
        bytes.clear();
        EXPECT_TRUE(app.write(bytes));
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    // The sink is installed and cleared two hundred times while three threads keep writing
    // packages. Then a final sink must receive at least ten events before the writers stop.
    log::set_sink([&delivered](const log::Event&) { ++delivered; });
    log::set_sink({});
  }
  log::set_sink([&delivered](const log::Event&) { ++delivered; });
  while (delivered < 10) std::this_thread::yield();
  stop = true;
  for (auto& w : writers) w.join();
  // The sink is cleared last because the lambda refers to the local `delivered`, which must not be
  // reached after the test returns.
  log::set_sink({});
}

}  // namespace
}  // namespace quarn_package
