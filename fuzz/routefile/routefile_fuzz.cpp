/*
 * routefile_fuzz.cpp — the saved route file (the route text file the
 * engine writes for a route and reads back) on any bytes.
 *
 * Each input is read into a fresh route.  A file that reads is written
 * again; that text must read into another fresh route and write the same
 * bytes.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzHarness.h"
#include "FuzzOptions.h"
#include "sde/CGIS_NetworkPathInfo.h"
#include "sde/CGIS_NetworkRoute.h"

namespace {

using fuzzharness::Check;

int Read(sde::CGIS_NetworkRoute& route, const std::string& bytes) {
  FILE* f = std::tmpfile();
  if (!f) return -1;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  const int result = sde::CGIS_NetworkRoute::LoadNetworkRouteFromFile(f, &route);
  std::fclose(f);
  return result;
}

// The route written through a stream; false when the writer refused.
bool Write(sde::CGIS_NetworkRoute& route, std::string& bytes) {
  FILE* f = std::tmpfile();
  if (!f) return false;
  const bool ok = sde::CGIS_NetworkRoute::WriteNetworkRouteToFile(f, &route) == 1;
  const long n = std::ftell(f);
  bytes.assign(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  std::rewind(f);
  bytes.resize(std::fread(&bytes[0], 1, bytes.size(), f));
  std::fclose(f);
  return ok;
}

}  // namespace

// Thousands of way points and turn texts need long inputs.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzzopts::DefaultMaxLen(argc, argv, 256 << 10); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  sde::CGIS_NetworkPathInfo info;
  sde::CGIS_NetworkRoute route;
  route.SetNetworkPathInfo(&info);
  if (Read(route, bytes) != 1) return 0;
  fuzzharness::Reached();
  std::string first;
  if (!Write(route, first)) return 0;
  sde::CGIS_NetworkPathInfo info2;
  sde::CGIS_NetworkRoute again;
  again.SetNetworkPathInfo(&info2);
  Check(Read(again, first) == 1, "a written route file does not read");
  std::string second;
  Check(Write(again, second) && second == first, "a written route file reads back differently");
  return 0;
}
