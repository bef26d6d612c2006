// drivematrix — drives over the whole demo map, each leaving its route
// once (or twice) in a way of its kind, with a driver in the loop, through
// the road navigator in Chinese with metres and in English with miles; a
// table per kind of what the header showed, and the drives that break the
// rules (docs/DRIVE-MATRIX.md).
//
//   drivematrix [--device-root DIR] [--drives N] [--seed S] [--kinds K,..]
//               [--drivers follow,ignore,random] [--languages zh,en]
//               [--drawn-routes] [--subset] [--only "KIND-N DRIVER LANG"]
//               [--trace] [--quiet]
//
// The device root (--device-root, else CORVANE_DEVICE_ROOT, else ./device)
// must hold a compiled map set in SDMMC/Map; it is read, never written.
// --drives: sites per kind (8); --seed: the matrix's seed (2024); --kinds:
// wrong-turn, straight-on, missed-exit, u-turn, dead-end, two-wrong-turns,
// wrong-way-start, hairpins, back-on-route, queue-stop, fix-gap;
// --drawn-routes: every route calculation takes 1 to 4 s drawn for it, the
// drive going on meanwhile (otherwise each route is handed over in the
// second its fix asked it, as the program's page shows it within that
// second; --instant-routes says so too); --subset: the first site of each
// kind once per language;
// --only: one drive by the name its row and progress line give it (its
// site is found whatever --drives says);
// --trace: every second of every drive to standard error (what the header
// showed, the route, the driver); --quiet: no progress lines.
// Exit status: 0 when every drive held the rules, 1 when one did not (they
// are named at the end), 2 for bad usage or a map set that cannot be read.
#include "DriveMatrix.h"
#include "NaviRun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "platform/DevicePath.h"

namespace {

using namespace drivematrix;

// The navigation page's tick (program/Startup.h): it shows what the
// navigator has at least this often.
constexpr int kPageTickMs = 500;

int Usage() {
  std::fprintf(stderr,
               "usage: drivematrix [--device-root DIR] [--drives N] [--seed S] [--kinds K,..]\n"
               "                   [--drivers follow,ignore,random] [--languages zh,en]\n"
               "                   [--drawn-routes] [--subset] [--only \"KIND-N DRIVER LANG\"]\n"
               "                   [--trace] [--quiet]\n");
  return 2;
}

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> out;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) out.push_back(item);
  return out;
}

bool Number(const char* text, long long low, long long high, long long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(text, &end, 10);
  return end != text && *end == 0 && errno == 0 && out >= low && out <= high;
}

}  // namespace

int main(int argc, char** argv) {
  platform::ParseCommandLine(argc, argv);  // --device-root
  MatrixOptions opt;
  opt.progress = stderr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    long long n = 0;
    if (a == "--drives" && more) {
      if (!Number(argv[++i], 1, 1000, n)) return Usage();
      opt.drives = static_cast<int>(n);
    } else if (a == "--seed" && more) {
      if (!Number(argv[++i], 0, 0xFFFFFFFFll, n)) return Usage();
      opt.seed = static_cast<uint32_t>(n);
    } else if (a == "--kinds" && more) {
      for (const std::string& k : Split(argv[++i])) {
        Kind kind;
        if (!KindByName(k, kind)) {
          std::fprintf(stderr, "drivematrix: no kind %s\n", k.c_str());
          return Usage();
        }
        opt.kinds.push_back(kind);
      }
    } else if (a == "--drivers" && more) {
      opt.drivers.clear();
      for (const std::string& d : Split(argv[++i])) {
        Driver driver;
        if (!DriverByName(d, driver)) return Usage();
        opt.drivers.push_back(driver);
      }
    } else if (a == "--languages" && more) {
      opt.languages.clear();
      for (const std::string& l : Split(argv[++i])) {
        if (l != "zh" && l != "en") return Usage();
        opt.languages.push_back(l == "zh" ? kChinese : kEnglish);
      }
    } else if (a == "--instant-routes") {
      opt.pace = Pace();
    } else if (a == "--drawn-routes") {
      opt.pace = Pace{1, 4, 0};
    } else if (a == "--subset") {
      opt.subset = true;
    } else if (a == "--only" && more) {
      opt.only = argv[++i];
      std::istringstream name(opt.only);
      std::string site, driver, language;
      Kind kind;
      Driver d;
      const size_t dash = opt.only.find(' ') == std::string::npos ? std::string::npos
                                                                  : opt.only.rfind('-', opt.only.find(' '));
      if (!(name >> site >> driver >> language) || dash == std::string::npos ||
          !KindByName(opt.only.substr(0, dash), kind) || dash + 1 >= site.size() ||
          site.find_first_not_of("0123456789", dash + 1) != std::string::npos || !DriverByName(driver, d) ||
          (language != "zh" && language != "en")) {
        std::fprintf(stderr, "drivematrix: --only wants \"KIND-N follow|ignore|random zh|en\"\n");
        return Usage();
      }
    } else if (a == "--trace") {
      opt.trace = stderr;
    } else if (a == "--quiet") {
      opt.progress = nullptr;
    } else {
      return Usage();
    }
  }
  if (opt.drivers.empty() || opt.languages.empty()) return Usage();
  const std::string root = platform::GetDeviceRoot();
  std::error_code ec;
  if (!std::filesystem::is_directory(root + "/SDMMC/Map", ec)) {
    std::fprintf(stderr, "drivematrix: no map set in %s/SDMMC/Map\n", root.c_str());
    return 2;
  }
  DriveMatrix matrix;
  std::string error;
  if (!matrix.Open(error)) {
    std::fprintf(stderr, "drivematrix: %s\n", error.c_str());
    return 2;
  }
  std::printf("drivematrix --seed %u --drives %d%s%s\n", opt.seed, opt.drives,
              opt.pace.most > 0 ? " --drawn-routes" : "", opt.subset ? " --subset" : "");
  const int failed = matrix.Run(opt, stdout);
  // Shown in the second asked holds while a calculation and its hand-over
  // end well within the page's half-second tick: say when one did not.
  const double longest = NaviRun::LongestCalculation();
  if (opt.pace.most == 0) {
    std::fprintf(stderr, "drivematrix: the longest route calculation took %.1f ms from its fix to its route\n",
                 longest);
    if (longest > kPageTickMs)
      std::fprintf(stderr, "drivematrix: over the page's %d ms tick: routes shown in the second asked is too soon "
                           "on this machine; --drawn-routes\n", kPageTickMs);
  }
  return failed == 0 ? 0 : 1;
}
