/*
 * Checks that the input click count rises by exactly one for each playInputClick, also when four
 * threads click on one device.
 */
#include "os/device/Device.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace os::device {
namespace {

TEST(DeviceTest, InputClicksAreCountedFromEveryThread) {
  auto device = Device::currentDevice();
  // Counts from the present value, as earlier clicks may already be included.
  std::size_t before = device->inputClickCount();
  device->playInputClick();
  EXPECT_EQ(device->inputClickCount(), before + 1);

  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([device] {
      for (int i = 0; i < 250; ++i) device->playInputClick();
    });
  }
  for (auto& t : threads) t.join();
  // One click above plus 4 threads times 250 gives 1001.
  EXPECT_EQ(device->inputClickCount(), before + 1001);
}

}  // namespace
}  // namespace os::device
