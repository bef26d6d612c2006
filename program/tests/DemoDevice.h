// The demo device of the program's end-to-end tests, laid out in a
// scratch folder: the Liechtenstein map set, the configuration images, then
// scripts/device-tree.sh.  And the key-script pieces those tests share:
// shots named after their script, a headless run on the manual clock.
#ifndef CORVANE_PROGRAM_TESTS_DEMODEVICE_H
#define CORVANE_PROGRAM_TESTS_DEMODEVICE_H

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/MadeOnce.h"
#include "platform/testing/ProgramRun.h"

namespace programtest {

// <dir>/device; false when a step failed.  A copy of this build tree's
// demo device, laid out once for every test (platform::testing::DemoDevice:
// the compiled set, the images, then the device-tree script).
inline bool MakeDevice(const std::string& dir) {
  return platform::testing::CopyMadeFolder(platform::testing::DemoDevice(), dir + "/device");
}

// The interface language of the next boot on the device root (System/
// Language: 0 Chinese, 1 English).
inline void UseLanguage(const std::string& root, int language) {
  const std::string config = root + "/ResidentFlash/UserData/Config/Config.xml";
  std::string xml = platform::testing::ReadAll(config);
  const std::string value = std::to_string(language);
  const size_t system = xml.find("<System>");
  const size_t at = xml.find("<Language>", system == std::string::npos ? 0 : system);
  if (system != std::string::npos && at != std::string::npos && at < xml.find("</System>", system))
    xml.replace(at + 10, xml.find('<', at + 10) - at - 10, value);
  else if (system != std::string::npos)
    xml.insert(system + 8, "\n\t\t<Language>" + value + "</Language>");
  else
    xml.insert(xml.rfind("</config>"), "\t<System>\n\t\t<Language>" + value + "</Language>\n\t</System>\n");
  platform::testing::WriteTextFile(config, xml);
}

// The script with every "shot NAME" line writing <dir>/<prefix>-NAME.png.
inline std::string WithShots(const std::string& script, const std::string& dir, const std::string& prefix) {
  std::istringstream in(script);
  std::string out;
  for (std::string line; std::getline(in, line);)
    out +=
        (line.rfind("shot ", 0) == 0 ? "shot " + dir + "/" + prefix + "-" + line.substr(5) + ".png" : line) +
        "\n";
  return out;
}

// The NAMEs of the script's "shot NAME" lines, in order.
inline std::vector<std::string> ShotNames(const std::string& script) {
  std::istringstream in(script);
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("shot ", 0) == 0) names.push_back(line.substr(5));
  return names;
}

// Runs the program headless on the manual clock with the key script (kept
// as <dir>/keys.txt) on the device root; its exit status, -1 when it could
// not start.  The map engine is not shut down, so the leak check is off.
inline int RunHeadless(const std::string& binDir, const std::string& root, const std::string& dir,
                       const std::string& script) {
  platform::testing::WriteTextFile(dir + "/keys.txt", script);
  platform::testing::Child program;
  if (!program.Start({binDir + "/Corvane", "--device-root", root, "--headless", "--manual-clock", "--keys",
                      dir + "/keys.txt"},
                     {"ASAN_OPTIONS=detect_leaks=0"}))
    return -1;
  return program.Wait(240000);
}

}  // namespace programtest

#endif  // CORVANE_PROGRAM_TESTS_DEMODEVICE_H
