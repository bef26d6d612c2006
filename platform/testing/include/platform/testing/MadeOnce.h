// Outputs of deterministic tools that many tests start from (the map
// compiler's sets and dumps, the configuration images), made once per build
// tree and shared by every test program that asks for the same command.
// Under the sanitizers a compile of the Liechtenstein set costs seconds of
// CPU; hundreds of tests used to make the same bytes again.
//
// An output lives in <build>/made-once/<name>-<key>/, where the key is a hash
// of the command and of the size and modification time of every file it
// depends on (the tool, its rules, its input), so a rebuilt tool or an edited
// rule makes a new entry.  Test programs running side by side wait for the
// one that makes it (flock); the output is made in a folder of its own and
// renamed into place, so a reader never sees half of it.  Readers must not
// change it: copy what you will write to.
#ifndef PLATFORM_TESTING_MADEONCE_H
#define PLATFORM_TESTING_MADEONCE_H

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace platform {
namespace testing {

namespace madeonce {

inline void Mix(uint64_t* h, const std::string& s) {
  for (unsigned char c : s) {
    *h ^= c;
    *h *= 1099511628211ull;
  }
  *h ^= 0xff;
  *h *= 1099511628211ull;
}

// Size and time of a file, or of every file under a folder, in the hash.
inline void MixStamp(uint64_t* h, const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  auto one = [h](const fs::path& p) {
    std::error_code e;
    Mix(h, p.string());
    Mix(h, std::to_string(fs::file_size(p, e)));
    Mix(h, std::to_string(fs::last_write_time(p, e).time_since_epoch().count()));
  };
  if (fs::is_directory(path, ec)) {
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file(ec)) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) one(f);
  } else {
    one(path);
  }
}

// The folder the outputs live in: beside the test programs' bin folder.
inline std::string Root() {
  if (const char* env = std::getenv("CORVANE_MADE_ONCE_DIR")) return env;
#ifdef CORVANE_BIN_DIR
  return std::string(CORVANE_BIN_DIR) + "/../made-once";
#else
  return "/tmp/corvane-made-once";
#endif
}

// One line per output made, "<entry> <seconds> <pid> <program>", appended to
// made-once.log beside the outputs: ./test reads it to show that no output
// was made twice in one run (and a program other than made_once shows a
// test that does not name the output among its fixtures).  One write of a
// short line with O_APPEND, so lines of processes making other entries at the
// same time do not mix.
inline void Record(const std::string& root, const std::string& entry, std::chrono::steady_clock::duration took) {
  char program[64] = "?";
  if (std::FILE* comm = std::fopen("/proc/self/comm", "r")) {
    if (std::fgets(program, sizeof program, comm)) program[std::strcspn(program, "\n")] = '\0';
    std::fclose(comm);
  }
  char line[512];
  const int n = snprintf(line, sizeof line, "%s %.1f %d %s\n", entry.c_str(),
                         std::chrono::duration<double>(took).count(), static_cast<int>(::getpid()), program);
  const int fd = ::open((root + "/made-once.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (n > 0 && n < static_cast<int>(sizeof line) && ::write(fd, line, n) != n) {
    // A missing line only hides a count; the output itself is whole.
  }
  ::close(fd);
}

}  // namespace madeonce

// The folder holding what make(folder) wrote for this name and these
// dependencies, made now if no test made it before; "" when make failed (it
// is tried again by the next caller).  The command's own text belongs in
// name or in dependsOn's strings: both are hashed.
inline std::string MadeOnce(const std::string& name, const std::vector<std::string>& dependsOn,
                            const std::function<bool(const std::string& folder)>& make) {
  namespace fs = std::filesystem;
  uint64_t h = 14695981039346656037ull;
  madeonce::Mix(&h, name);
  for (const std::string& d : dependsOn) {
    madeonce::Mix(&h, d);
    madeonce::MixStamp(&h, d);
  }
  char key[17];
  snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(h));
  std::string stem;
  for (char c : name) stem += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
  const std::string root = madeonce::Root();
  std::error_code ec;
  fs::create_directories(root, ec);
  const std::string entry = root + "/" + stem + "-" + key;
  if (fs::exists(entry + "/.complete", ec)) return entry;

  const int lock = ::open((entry + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (lock < 0) return "";
  while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
  }
  std::string result;
  if (fs::exists(entry + "/.complete", ec)) {
    result = entry;
  } else {
    const std::string work = entry + ".making-" + std::to_string(::getpid());
    fs::remove_all(work, ec);
    fs::remove_all(entry, ec);
    fs::create_directories(work, ec);
    const auto start = std::chrono::steady_clock::now();
    if (!ec && make(work)) {
      std::FILE* mark = std::fopen((work + "/.complete").c_str(), "w");
      if (mark && std::fclose(mark) == 0) {
        fs::rename(work, entry, ec);
        if (!ec) {
          result = entry;
          madeonce::Record(root, stem + "-" + key, std::chrono::steady_clock::now() - start);
        }
      }
    }
    fs::remove_all(work, ec);
    // Entries of the same command made for a previous tool or rule, a day
    // old or more, are dropped.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string file = it->path().filename().string();
      if (file.rfind(stem + "-", 0) != 0 || it->path().string() == entry || it->path().string() == entry + ".lock")
        continue;
      std::error_code e;
      if (fs::last_write_time(it->path(), e) < old) fs::remove_all(it->path(), e);
    }
  }
  ::flock(lock, LOCK_UN);
  ::close(lock);
  return result;
}

#if defined(CORVANE_BIN_DIR) && defined(CORVANE_SOURCE_DIR) && defined(CORVANE_DATA_DIR)
namespace madeonce {
// What a map compiler's output depends on: the program, its rules and test
// fixtures, and every file its arguments name.
inline std::vector<std::string> MapmakerInputs(const std::string& args) {
  std::vector<std::string> inputs = {std::string(CORVANE_BIN_DIR) + "/mapmaker",
                                     std::string(CORVANE_SOURCE_DIR) + "/tools/mapmaker/rules",
                                     std::string(CORVANE_SOURCE_DIR) + "/tools/mapmaker/tests/data",
                                     // the readings of Chinese names' initials
                                     std::string(CORVANE_SOURCE_DIR) + "/gui/ftcore/data/chinese-entries.txt"};
  std::string word;
  std::istringstream in(args);
  while (in >> word) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(word, ec)) inputs.push_back(word);
  }
  return inputs;
}
// The OpenStreetMap extract the compiler reads by default.
inline std::string Extract() { return std::string(CORVANE_DATA_DIR) + "/osm/liechtenstein-2013-08-03.osm.pbf"; }
// The compiler's arguments with the input it would take by default named:
// "--profile li" compiles the same extract as "--profile li --input <it>",
// so both ask for one output.
inline std::string CanonicalArgs(const std::string& args) {
  std::istringstream in(args);
  std::string word, profile;
  bool input = false;
  while (in >> word) {
    if (word == "--input") input = true;
    if (word == "--profile") in >> profile;
  }
  if (input || !(profile == "li" || profile == "li-basemap" || profile == "li-a4" || profile == "li-scale"))
    return args;
  return args + " --input " + Extract();
}
// The folder name of the set compile that writes the plain dump of these
// (canonical) arguments beside it ("mapmaker build --dump"), so that a set
// and its dump cost one compile; "" when the dump is compiled alone.
inline std::string DumpCarrier(const std::string& args) {
  std::istringstream in(args);
  std::string word, input, profile;
  while (in >> word) {
    if (word == "--graph" || word == "--search" || word == "--geometry" || word == "--dump") return "";
    if (word == "--input") in >> input;
    if (word == "--profile") in >> profile;
  }
  if (input == Extract()) return "set";
  if (input.empty() && (profile == "zh-fixture" || profile == "v23")) return profile + "-synthetic";
  return "";
}
}  // namespace madeonce

// Copies a made-once folder's files into dest (made when missing, files
// there replaced); false when a copy failed.
inline bool CopyMadeFolder(const std::string& from, const std::string& dest) {
  std::error_code ec;
  if (from.empty()) return false;
  std::filesystem::create_directories(dest, ec);
  std::filesystem::copy(from, dest,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                        ec);
  return !ec;
}

// The folder "mapmaker build <args> <folder>" writes (the map set in its
// "map" folder), compiled once per build tree; "" when the compiler failed.
// The folder's own name is given for the compiler's synthetic sets, whose
// folders must say so ("...-synthetic").
inline std::string CompiledMapSet(const std::string& given, const std::string& folderName = "set") {
  const std::string args = madeonce::CanonicalArgs(given);
  const bool withDump = madeonce::DumpCarrier(args) == folderName;
  const std::string entry = MadeOnce("mapmaker-build " + args + " " + folderName + (withDump ? " with dump" : ""),
                                     madeonce::MapmakerInputs(args), [&](const std::string& folder) {
                                       const std::string command =
                                           std::string(CORVANE_BIN_DIR) + "/mapmaker build " + args +
                                           (withDump ? " --dump " + folder + "/dump.json" : "") + " " + folder + "/" +
                                           folderName + " >/dev/null 2>&1";
                                       return std::system(command.c_str()) == 0;
                                     });
  return entry.empty() ? "" : entry + "/" + folderName;
}

// The path of what "mapmaker dump <args>" prints, made once; "" on failure.
// Most plain dumps come with their set (DumpCarrier).
inline std::string CompiledMapDump(const std::string& given) {
  const std::string args = madeonce::CanonicalArgs(given);
  const std::string carrier = madeonce::DumpCarrier(args);
  if (!carrier.empty()) {
    const std::string set = CompiledMapSet(args, carrier);
    return set.empty() ? "" : set.substr(0, set.size() - carrier.size()) + "dump.json";
  }
  const std::string folder =
      MadeOnce("mapmaker-dump " + args, madeonce::MapmakerInputs(args), [&](const std::string& folder) {
        const std::string command =
            std::string(CORVANE_BIN_DIR) + "/mapmaker dump " + args + " >" + folder + "/dump.json 2>/dev/null";
        return std::system(command.c_str()) == 0;
      });
  return folder.empty() ? "" : folder + "/dump.json";
}

// Copies the map folder of "mapmaker build <args>" (made once) to dest.
inline bool CopyCompiledMap(const std::string& args, const std::string& dest) {
  const std::string set = CompiledMapSet(args);
  return !set.empty() && CopyMadeFolder(set + "/map", dest);
}

// The engine configuration folder's images (tools/cfgimages), drawn once:
// copy the folder this returns into a device's "\\APP\\cfg2".
inline std::string ConfigurationImages() {
  const std::string script = std::string(CORVANE_SOURCE_DIR) + "/tools/cfgimages/cfgimages.py";
  const std::string entry = MadeOnce("cfgimages", {script}, [&](const std::string& folder) {
    return std::system(("/usr/bin/python3 " + script + " " + folder + "/cfg2 >/dev/null").c_str()) == 0;
  });
  return entry.empty() ? "" : entry + "/cfg2";
}

// The demo data set in the device root `root`: the map set the compiler
// writes for the profile in "\\SDMMC\\Map" and the configuration images in
// "\\APP\\cfg2" (what tools/mapmaker/make-demo writes into the tree's
// device), copied from the outputs made once; false when one could not be
// made.  A program calling it names both in corvane_test(... FIXTURES
// set.<profile> cfgimages).
inline bool CopyDemoDataSet(const std::string& root, const std::string& profile = "li") {
  return CopyCompiledMap("--profile " + profile, root + "/SDMMC/Map") &&
         CopyMadeFolder(ConfigurationImages(), root + "/APP/cfg2");
}

// The demo device the program's end-to-end tests start from, laid out once:
// the Liechtenstein set in "\\SDMMC\\Map", the configuration images in
// "\\APP\\cfg2", then scripts/device-tree.sh with this tree's resource packs
// (its user layers, drivers, settings and terrain).  Copy the folder this
// returns; "" when a step failed.
inline std::string DemoDevice() {
  const std::string set = CompiledMapSet("--profile li");
  const std::string images = ConfigurationImages();
  if (set.empty() || images.empty()) return "";
  const std::string src = CORVANE_SOURCE_DIR, bin = CORVANE_BIN_DIR;
  const std::string entry = MadeOnce(
      "demo-device",
      {set, images, src + "/scripts/device-tree.sh", src + "/tools/mapdemo/make-userlayers",
       src + "/tools/drivesim/drivesim.py", src + "/navigation/userdata/schema.sql",
       src + "/program/demo/vaduz-drive.nmea", src + "/gui/ftcore/data/chinese.ftd", bin + "/Respack.rpk",
       bin + "/RespackEn.rpk", bin + "/mapmaker", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"},
      [&](const std::string& folder) {
        const std::string root = folder + "/device";
        return CopyMadeFolder(set + "/map", root + "/SDMMC/Map") && CopyMadeFolder(images, root + "/APP/cfg2") &&
               std::system((src + "/scripts/device-tree.sh " + root + " " + bin + " >/dev/null").c_str()) == 0;
      });
  return entry.empty() ? "" : entry + "/device";
}

#endif

}  // namespace testing
}  // namespace platform

#endif  // PLATFORM_TESTING_MADEONCE_H
