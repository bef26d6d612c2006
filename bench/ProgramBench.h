/*
 * ProgramBench.h — what the benchmarks that run the device program as a
 * child share: the folder of the built programs, the demo device's root
 * and starting a child with extra environment entries.
 */
#ifndef CORVANE_BENCH_PROGRAMBENCH_H
#define CORVANE_BENCH_PROGRAMBENCH_H

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace programbench {

// The folder of the running benchmark, where the programs are built too.
inline std::string BinDir() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.find_last_of('/'));
}

// CORVANE_DEVICE_ROOT or the source tree's ./device, which ./run lays out.
inline std::string DeviceRoot() {
  const char* env = std::getenv("CORVANE_DEVICE_ROOT");
  return env ? env : BinDir() + "/../../device";
}

// Starts argv[0] (a path) with argv and the extra "NAME=value" entries;
// the child's pid, -1 when it could not be made.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

}  // namespace programbench

#endif  // CORVANE_BENCH_PROGRAMBENCH_H
