/*
 * ReplayMain.cpp — runs a fuzz harness over files instead of under libFuzzer.
 *
 * Arguments are files or folders (every regular file inside, in name
 * order).  Each file is read whole and handed to LLVMFuzzerTestOneInput;
 * a crash or sanitizer report fails the run, and so does a corpus none of
 * whose inputs reached the reader (fuzzharness::Reached).  This is how the
 * corpora are replayed in the ordinary test run, with any compiler.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const fs::path p(argv[i]);
    if (fs::is_directory(p)) {
      for (const auto& e : fs::directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
    } else if (fs::is_regular_file(p)) {
      files.push_back(p);
    } else {
      std::fprintf(stderr, "replay: no such file or folder: %s\n", argv[i]);
      return 2;
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "replay: no input files\n");
    return 2;
  }
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("replayed %zu inputs, %ld reached the reader\n", files.size(), fuzzharness::ReachedCount());
  if (fuzzharness::ReachedCount() == 0) {
    std::fprintf(stderr, "replay: no input got past the reader's entry: the harness tests nothing\n");
    return 1;
  }
  return 0;
}
