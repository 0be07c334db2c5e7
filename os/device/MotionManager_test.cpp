/*
 * Checks that the motion sensor answers follow the current device profile, including when it
 * changes under an existing manager. Profiles are parsed from JSON and installed with setCurrent,
 * so the key names are tested too; the fixture restores the defaults afterwards.
 */
#include "os/device/MotionManager.h"

#include <gtest/gtest.h>

#include "os/base/Data.h"
#include "os/device/DeviceProfile.h"

namespace os::device {
namespace {

class MotionManagerTest : public ::testing::Test {
 protected:
  void TearDown() override { DeviceProfile::reset(); }
};

TEST_F(MotionManagerTest, CommonPhoneHasAllThreeSensors) {
  MotionManager motion;
  EXPECT_TRUE(motion.isAccelerometerAvailable());
  EXPECT_TRUE(motion.isGyroAvailable());
  EXPECT_TRUE(motion.isMagnetometerAvailable());
  EXPECT_TRUE(motion.isDeviceMotionAvailable());
}

// Each sensor follows its own profile key, read when asked (a manager made
// before the profile changes answers the new profile).
TEST_F(MotionManagerTest, EachSensorFollowsItsProfileKey) {
  MotionManager motion;
  // Each row is parsed on its own, and sensors it does not name are present by default. Without a
  // magnetometer device motion stays available; losing either the gyroscope or the accelerometer
  // ends it.
  struct Case {
    const char* json;
    bool accelerometer, gyro, magnetometer, deviceMotion;
  } cases[] = {
      {R"({"hasMagnetometer": false})", true, true, false, true},
      {R"({"hasGyroscope": false})", true, false, true, false},
      {R"({"hasAccelerometer": false})", false, true, true, false},
      {R"({"hasAccelerometer": false, "hasGyroscope": false, "hasMagnetometer": false})", false,
       false, false, false},
  };
  for (const auto& c : cases) {
    std::string error;
    auto profile = DeviceProfile::fromJSONData(os::dataFromString(c.json), &error);
    // The profile is dereferenced next, so a parse failure must stop the test here.
    ASSERT_TRUE(profile) << error;
    DeviceProfile::setCurrent(*profile);
    EXPECT_EQ(motion.isAccelerometerAvailable(), c.accelerometer) << c.json;
    EXPECT_EQ(motion.isGyroAvailable(), c.gyro) << c.json;
    EXPECT_EQ(motion.isMagnetometerAvailable(), c.magnetometer) << c.json;
    EXPECT_EQ(motion.isDeviceMotionAvailable(), c.deviceMotion) << c.json;
  }
}

// The number 1 is not taken as true, and the error has to name the key.
TEST_F(MotionManagerTest, SensorKeyOfTheWrongTypeIsRejected) {
  std::string error;
  EXPECT_FALSE(DeviceProfile::fromJSONData(os::dataFromString(R"({"hasGyroscope": 1})"), &error));
  EXPECT_NE(error.find("hasGyroscope"), std::string::npos) << error;
}

}  // namespace
}  // namespace os::device
