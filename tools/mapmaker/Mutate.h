// Damaged copies of a compiled file for the readers' robustness tests:
// truncations, single bit flips, and per format count and offset fields set
// past the file (and, for DSP trees, a cycle).  The readers must answer each
// with an error or an empty result: no crash, no hang.
#pragma once

#include <string>
#include <vector>

#include "Writers.h"

namespace mapmaker {

struct Mutation {
  std::string name;  // <file name>.<what>
  Bytes bytes;
};

// data.p2's copies need data.p4 of the same folder (where its initials begin).
std::vector<Mutation> MutateFile(const std::string& path);
std::vector<Mutation> MutateBytes(const std::string& baseName, const Bytes& original, const Bytes& p4 = Bytes());
// The road network file's own damaged copies (NetworkMutate.cpp).
std::vector<Mutation> MutateNetworkBytes(const std::string& baseName, const Bytes& original);
// The search tables' and the alias file's own damaged copies (SearchMutate.cpp).
bool IsSearchFile(const std::string& baseName);
std::vector<Mutation> MutateSearchBytes(const std::string& baseName, const Bytes& original);
// The overview files' own damaged copies (OverviewMutate.cpp).
std::vector<Mutation> MutateOverviewBytes(const std::string& baseName, const Bytes& original);

}  // namespace mapmaker
