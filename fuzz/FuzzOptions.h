/*
 * FuzzOptions.h — options a harness gives libFuzzer itself, so running it
 * bare fuzzes as intended.
 *
 * DefaultMaxLen, called from LLVMFuzzerInitialize, adds "-max_len=<bytes>"
 * unless the command line sets one: the inputs must be long enough to reach
 * the readers' limits (deep nesting, size caps), which libFuzzer's default
 * length of the seeds never does.  The replay program does not call it.
 */
#ifndef FUZZ_FUZZOPTIONS_H
#define FUZZ_FUZZOPTIONS_H

#include <cstring>
#include <string>
#include <vector>

namespace fuzzopts {

inline int DefaultMaxLen(int* argc, char*** argv, size_t bytes) {
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return 0;
  }
  static std::string flag;
  static std::vector<char*> args;
  flag = "-max_len=" + std::to_string(bytes);
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, &flag[0]);
  args.push_back(nullptr);
  *argv = args.data();
  *argc += 1;
  return 0;
}

}  // namespace fuzzopts

#endif  // FUZZ_FUZZOPTIONS_H
