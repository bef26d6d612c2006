// Device control: what each member sends to its driver, and the failure
// results when a driver is missing.
#include "CDeviceControl.h"

#include <gtest/gtest.h>

#include <string>

#include "control/tests/ControlTestSupport.h"
#include "platform/Window.h"

namespace {

using controltest::ControlTest;

// The driver files are in place before the first call. The request log is compared as a whole:
// nine lines in call order, each with the driver, the control code and the bytes in and out. An
// extra, missing or reordered request fails the test.
TEST_F(ControlTest, EachMemberSendsItsRequest) {
  device_.Put("Drivers/BKL1.txt", "Level=5\n");
  device_.Put("Drivers/CPS1.txt", "Heading=271\n");
  device_.Put("Drivers/BAT1.txt", "BatteryType=1\n");
  device_.Put("Drivers/KBD1.txt", "KeyClick=1\n");
  CDeviceControl* d = CDeviceControl::Instance();
  // The argument 3 goes out as 58020000, which read low byte first is 0x258 = 600.
  EXPECT_EQ(1, d->Beep(3));
  EXPECT_EQ(1, d->SetSoundKey(enOFF));
  EXPECT_EQ(1, d->SetSoundKey(enON));
  // The driver answers with two bytes, 0f01, low byte first: 0x010F = 271.
  EXPECT_EQ(271, d->GetCompassAngle());
  EXPECT_EQ(1, d->SetBatteryType(static_cast<enSystemBatteryType>(0)));
  // The level goes 2, 3, 2, 1, so the file ends at Level=1.
  d->SetBKLightLevel(2);
  d->BKLightLevelINC();
  d->BKLightLevelDEC();
  d->BKLightLevelDEC();
  EXPECT_EQ("Level=1\n", device_.Read("Drivers/BKL1.txt"));
  EXPECT_EQ(
      "BKL1 0x220010 in=58020000 out=\n"
      "KBD1 0x220008 in= out=\n"
      "KBD1 0x220004 in= out=\n"
      "CPS1 0x1014E24 in= out=0f01\n"
      "BAT1 0x290554 in=00000000 out=\n"
      "BKL1 0x220004 in=02000000 out=\n"
      "BKL1 0x220008 in= out=\n"
      "BKL1 0x22000C in= out=\n"
      "BKL1 0x22000C in= out=\n",
      device_.Read("Drivers/requests.log"));
}

// With no driver file, each call that returns a value gives 0, and the absent log shows that no
// request went out, not even for the two calls without a result.
TEST_F(ControlTest, MissingDriversSendNothingAndFail) {
  CDeviceControl* d = CDeviceControl::Instance();
  EXPECT_EQ(0, d->Beep(1));
  EXPECT_EQ(0, d->SetSoundKey(enON));
  EXPECT_EQ(0, d->GetCompassAngle());
  EXPECT_EQ(0, d->SetBatteryType(static_cast<enSystemBatteryType>(1)));
  d->SetBKLightLevel(3);
  d->SystemPowOff();
  EXPECT_EQ(0, d->UpdatePowerStatus());
  EXPECT_FALSE(device_.Exists("Drivers/requests.log"));
  // A driver removed between two calls fails the second.
  device_.Put("Drivers/CPS1.txt", "Heading=-5\n");
  // The instance was made while the driver was missing and must still find it now; the negative
  // heading keeps its sign.
  EXPECT_EQ(-5, d->GetCompassAngle());
  std::remove(device_.Host("Drivers/CPS1.txt").c_str());
  EXPECT_EQ(0, d->GetCompassAngle());
}

TEST_F(ControlTest, PowerStatusIsCachedUntilUpdated) {
  // This record must exist before Instance(), since construction takes the first snapshot.
  device_.Put("Drivers/BAT1.txt", "BatteryLifePercent=80\nACLineStatus=0\n");
  CDeviceControl* d = CDeviceControl::Instance();
  device_.Put("Drivers/BAT1.txt", "BatteryLifePercent=20\nACLineStatus=1\n");
  SYSTEM_POWER_STATUS_EX2 s = {};
  EXPECT_EQ(1, d->GetPowerStatus(s));
  EXPECT_EQ(80, s.BatteryLifePercent) << "the snapshot of construction";
  EXPECT_EQ(1, d->UpdatePowerStatus());
  EXPECT_EQ(1, d->GetPowerStatus(s));
  EXPECT_EQ(20, s.BatteryLifePercent);
  EXPECT_EQ(1, s.ACLineStatus);
  // A failed update keeps the last record.
  std::remove(device_.Host("Drivers/BAT1.txt").c_str());
  EXPECT_EQ(0, d->UpdatePowerStatus());
  d->GetPowerStatus(s);
  EXPECT_EQ(20, s.BatteryLifePercent);
}

TEST_F(ControlTest, PowerOffRecordsTheSwitchAndQuitsTheLoop) {
  device_.Put("Drivers/BKL1.txt", "Level=5\n");
  CDeviceControl::Instance()->SystemPowOff();
  EXPECT_EQ("Level=5\nPowerOff=1\n", device_.Read("Drivers/BKL1.txt"));
  MSG msg;
  // PM_REMOVE takes the quit message out of the queue, so it is not left there for a later test.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(static_cast<UINT>(WM_QUIT), msg.message);
}

}  // namespace
