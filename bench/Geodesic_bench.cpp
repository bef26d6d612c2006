/*
 * Geodesic_bench.cpp — the engine's ellipsoidal distance (sde::VLComputeDis)
 * against GeographicLib's Geodesic::Inverse on the same pairs in the same
 * run: local pairs (under 10 km, the track and route case) and global pairs
 * (uniform on the sphere).  Each side computes the distance only; figures
 * are pairs per second, and the closing table gives the ratio engine /
 * GeographicLib in time (above 1 = the engine is slower).
 */
#include <benchmark/benchmark.h>

#include "PeerRatio.h"

#include <GeographicLib/Geodesic.hpp>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "sde/Geodesic.h"

namespace {

struct Pair {
  double lat1, lon1, lat2, lon2;
};

constexpr int kPairs = 4096;

std::vector<Pair> MakePairs(bool local) {
  std::mt19937_64 rng(local ? 17 : 29);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
  std::vector<Pair> pairs;
  while (pairs.size() < kPairs) {
    Pair p;
    p.lat1 = std::asin(unit(rng)) * 180.0 / M_PI;
    p.lon1 = 180.0 * unit(rng);
    if (local) {
      p.lat1 *= 80.0 / 90.0;
      p.lat2 = p.lat1 + 0.09 * unit(rng);
      p.lon2 = p.lon1 + 0.09 * unit(rng) / std::cos(p.lat1 * M_PI / 180.0);
      double s = 0.0;
      g.Inverse(p.lat1, p.lon1, p.lat2, p.lon2, s);
      if (s >= 10000.0) continue;
    } else {
      p.lat2 = std::asin(unit(rng)) * 180.0 / M_PI;
      p.lon2 = 180.0 * unit(rng);
    }
    pairs.push_back(p);
  }
  return pairs;
}

const std::vector<Pair>& Pairs(bool local) {
  static const std::vector<Pair> kLocal = MakePairs(true), kGlobal = MakePairs(false);
  return local ? kLocal : kGlobal;
}

void Engine(benchmark::State& state, bool local) {
  const std::vector<Pair>& pairs = Pairs(local);
  for (auto _ : state) {
    double sum = 0.0;
    for (const Pair& p : pairs) sum += sde::VLComputeDis(p.lat1, p.lon1, p.lat2, p.lon2);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}

void Peer(benchmark::State& state, bool local) {
  const std::vector<Pair>& pairs = Pairs(local);
  const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
  for (auto _ : state) {
    double sum = 0.0;
    for (const Pair& p : pairs) {
      double s = 0.0;
      g.Inverse(p.lat1, p.lon1, p.lat2, p.lon2, s);
      sum += s;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}

}  // namespace

int main(int argc, char** argv) {
  for (bool local : {true, false}) {
    const std::string set = local ? "Local" : "Global";
    benchmark::RegisterBenchmark((set + "/Engine").c_str(), Engine, local)->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark((set + "/GeographicLib").c_str(), Peer, local)->Unit(benchmark::kNanosecond);
  }
  return peerratio::Main(argc, argv, {{"/Engine", "/GeographicLib"}});
}
