// The device-type step over the simulated backlight driver and the
// serial-number file in a device root.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DeviceProfile.h"
#include "DeviceType.h"
#include "Fixwell.h"
#include "platform/testing/DeviceRootTest.h"

namespace {

struct Profile {
  int kind, type;
  bool a, b, c, d;
  bool operator==(const Profile& o) const {
    return kind == o.kind && type == o.type && a == o.a && b == o.b && c == o.c && d == o.d;
  }
};

std::ostream& operator<<(std::ostream& os, const Profile& p) {
  return os << "kind " << p.kind << " type " << p.type << " A" << p.a << " B" << p.b << " C" << p.c << " D" << p.d;
}

class DeviceTypeTest : public platform::testing::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    Clear();
  }
  void TearDown() override {
    Clear();
    DeviceRootTest::TearDown();
  }
  static void Clear() {
    g_gnssModuleKind = g_deviceType = 0;
    g_modelClassA = g_modelClassB = g_modelClassC = g_modelClassD = false;
    ConfigGNSSModule(0);
  }
  static Profile Now() {
    return {g_gnssModuleKind, g_deviceType, g_modelClassA, g_modelClassB, g_modelClassC, g_modelClassD};
  }
  void Driver(int kind, int type) {
    device_.Put("Drivers/BKL1.txt", "Level=5\nGnssModule=" + std::to_string(kind) +
                                        "\nDeviceType=" + std::to_string(type) + "\n");
  }
};

// Every class of the driver's 60-byte reply; types outside 1-20 leave it
// to the serial-number file (none here: type 17 only when a file exists).
TEST_F(DeviceTypeTest, DriverReplySetsTheProfile) {
  const struct {
    int kind, type;
    Profile want;
    int module;
  } cases[] = {
      {0, 1, {0, 1, false, false, false, false}, 0},  {2, 1, {2, 1, false, false, false, false}, 1},
      {0, 6, {0, 6, true, false, false, false}, 0},   {0, 8, {0, 8, true, false, false, true}, 0},
      {0, 12, {0, 12, true, false, false, false}, 0}, {0, 13, {0, 13, true, false, false, false}, 0},
      {0, 7, {0, 7, false, true, false, false}, 0},   {0, 9, {0, 9, false, true, false, false}, 0},
      {0, 11, {0, 11, false, true, false, false}, 0}, {0, 16, {0, 16, false, false, true, false}, 0},
      {0, 18, {0, 18, false, false, true, false}, 0}, {3, 20, {3, 20, false, false, false, false}, 0},
      // Out of range: the kind is kept, the type is not, the module not set.
      {2, 0, {2, 0, false, false, false, false}, 0},  {2, 21, {2, 0, false, false, false, false}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " type " << c.type);
    Clear();
    Driver(c.kind, c.type);
    DetectDeviceType();
    EXPECT_EQ(Now(), c.want);
    EXPECT_EQ(GetGNSSModuleType(), c.module);
  }
}

// Only a successful call of exactly 60 bytes counts.
TEST_F(DeviceTypeTest, ReplyOfAnotherLengthIsNoAnswer) {
  unsigned char reply[61] = {};
  reply[32] = 2;
  reply[56] = 5;
  EXPECT_EQ(DeviceTypeFromReply(true, reply, 60), 5);
  Clear();
  for (DWORD size : {59u, 61u, 0u}) {
    EXPECT_EQ(DeviceTypeFromReply(true, reply, size), 0) << size;
    EXPECT_EQ(g_gnssModuleKind, 0);
  }
  EXPECT_EQ(DeviceTypeFromReply(false, reply, 60), 0);
  EXPECT_EQ(g_gnssModuleKind, 0);
}

TEST_F(DeviceTypeTest, DriverWithoutTheKeysOrMissingFailsTheCall) {
  EXPECT_EQ(QueryDeviceType(), 0);  // no driver
  device_.Put("Drivers/BKL1.txt", "Level=5\nDeviceType=3\n");
  EXPECT_EQ(QueryDeviceType(), 0);
  device_.Put("Drivers/BKL1.txt", "Level=5\nGnssModule=0\n");
  EXPECT_EQ(QueryDeviceType(), 0);
  device_.Put("Drivers/BKL1.txt", "Level=5\nGnssModule=0\nDeviceType=3\n");
  EXPECT_EQ(QueryDeviceType(), 3);
}

// Without the driver's answer the serial-number file decides; only the
// bytes read are text, invalid code page 936 bytes match nothing.
TEST_F(DeviceTypeTest, SerialNumberFile) {
  const std::string row1 = "CVA1", row2 = "CVB2", row3 = "CVC3";
  const struct {
    const char* name;
    bool file;
    std::string bytes;
    Profile want;
  } cases[] = {
      {"no file", false, "", {0, 0, false, false, false, false}},
      {"row 1", true, row1 + "-00042\r\n", {0, 16, false, false, true, false}},
      {"row 2", true, row2 + "X", {0, 12, true, false, false, false}},
      {"row 3", true, row3, {0, 11, false, true, false, false}},
      {"0 bytes", true, "", {0, 17, false, false, false, false}},
      {"3 characters", true, "CVA", {0, 17, false, false, false, false}},
      {"260 bytes, no terminator", true, row2 + std::string(256, 'x'), {0, 12, true, false, false, false}},
      {"300 bytes", true, row3 + std::string(296, '7'), {0, 11, false, true, false, false}},
      {"unknown prefix", true, "ZZZZ0001", {0, 17, false, false, false, false}},
      {"invalid code page 936", true, "\x81\x20" "VA1", {0, 17, false, false, false, false}},
      {"lower case", true, "cva1", {0, 17, false, false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    if (c.file)
      device_.Put("APP/SN.txt", c.bytes);
    else
      device_.Put("APP/.keep", "");
    DetectDeviceType();
    EXPECT_EQ(Now(), c.want);
    std::remove(device_.Host("APP/SN.txt").c_str());
  }
}

// A driver answer wins over the file.
TEST_F(DeviceTypeTest, DriverAnswerWinsOverSerialNumberFile) {
  Driver(0, 7);
  device_.Put("APP/SN.txt", "CVA1");
  DetectDeviceType();
  EXPECT_EQ(Now(), (Profile{0, 7, false, true, false, false}));
}

TEST_F(DeviceTypeTest, DeviceFilePath) {
  Driver(0, 2);  // prefix "Trail_"
  device_.Put("APP/Trail_About.txt", "x");
  wchar_t out[260] = L"untouched";
  GetDeviceFilePath(L"About.txt", out, 260);
  EXPECT_STREQ(out, L"\\APP\\Trail_About.txt");
  // No device file: the common data path.
  GetDeviceFilePath(L"Help.txt", out, 260);
  EXPECT_STREQ(out, L"\\APP\\Help.txt");
  // Too small for the folder and the name: left untouched.
  wcscpy(out, L"untouched");
  GetDeviceFilePath(L"About.txt", out, 8);
  EXPECT_STREQ(out, L"untouched");
}

}  // namespace
