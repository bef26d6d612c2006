// A temporary device root for one receiver test, with the program's folder
// "\APP" and the card "\SDMMC" made.
#ifndef GNSS_TESTS_TEMPDEVICE_H
#define GNSS_TESTS_TEMPDEVICE_H

#include <filesystem>

#include "platform/testing/TempDeviceRoot.h"

class TempDevice : public platform::testing::TempDeviceRoot {
 public:
  TempDevice() : TempDeviceRoot("fixwell-test-") {
    std::filesystem::create_directories(Host("APP"));
    std::filesystem::create_directories(Host("SDMMC"));
  }
};

#endif  // GNSS_TESTS_TEMPDEVICE_H
