// made_once: makes one of the shared test outputs of MadeOnce.h, so ctest
// can make each before the tests that read it (a fixture of its own) and no
// test's time includes the compile.  Prints the output's path.
//   made_once set "<mapmaker build arguments>" [folder name]
//   made_once dump "<mapmaker dump arguments>"
//   made_once cfgimages
//   made_once device
#include <cstdio>
#include <string>

#include "platform/testing/MadeOnce.h"

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  std::string made;
  if (what == "set" && (argc == 3 || argc == 4)) {
    made = platform::testing::CompiledMapSet(argv[2], argc == 4 ? argv[3] : "set");
  } else if (what == "dump" && argc == 3) {
    made = platform::testing::CompiledMapDump(argv[2]);
  } else if (what == "cfgimages" && argc == 2) {
    made = platform::testing::ConfigurationImages();
  } else if (what == "device" && argc == 2) {
    made = platform::testing::DemoDevice();
  } else {
    std::fprintf(stderr, "usage: made_once set ARGS [FOLDER] | dump ARGS | cfgimages | device\n");
    return 2;
  }
  if (made.empty()) {
    std::fprintf(stderr, "made_once %s: the command failed\n", what.c_str());
    return 1;
  }
  std::printf("%s\n", made.c_str());
  return 0;
}
