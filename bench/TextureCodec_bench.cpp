// Grid-tile textures: decoding a 256 × 256 ETC1 texture of seeded random
// blocks with our decoder against android-libetc1's etc1_decode_image on
// the same data in the same run (to RGBA here, RGB there, as each library
// writes; the colours of both compared before timing), and a 256 × 256
// PVRTC 4 bpp texture (no peer exists in Debian).
// Items are pixels.  Run: build/bin/TextureCodec_bench (Release build).

#include <android/ETC1/etc1.h>
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "PeerRatio.h"
#include "mapdata/grid/TextureCodec.h"

namespace {

const int kSide = 256;

std::vector<uint8_t> Random(size_t n) {
  std::mt19937 rng(256);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

/* Empty when both ETC1 decoders give the same colours for `data`, else the
 * first pixel that differs. */
std::string CompareEtc1(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> ours(kSide * kSide * 4), peer(kSide * kSide * 3);
  sde::texture::DecodeEtc1(data.data(), data.size(), kSide, kSide, ours.data());
  etc1_decode_image(data.data(), peer.data(), kSide, kSide, 3, kSide * 3);
  for (int i = 0; i < kSide * kSide; ++i)
    for (int c = 0; c < 3; ++c)
      if (ours[4 * i + c] != peer[3 * i + c])
        return "pixel " + std::to_string(i) + " channel " + std::to_string(c) + ": " + std::to_string(ours[4 * i + c]) +
               " (ours), " + std::to_string(peer[3 * i + c]) + " (libetc1)";
  return std::string();
}

void BM_Etc1Ours(benchmark::State& state) {
  const std::vector<uint8_t> data = Random(sde::texture::Etc1Size(kSide, kSide));
  const std::string differ = CompareEtc1(data);
  if (!differ.empty()) return peerratio::Mismatch(state, differ);
  std::vector<uint8_t> out(kSide * kSide * 4);
  for (auto _ : state) {
    sde::texture::DecodeEtc1(data.data(), data.size(), kSide, kSide, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_Etc1Ours);

void BM_Etc1Libetc1(benchmark::State& state) {
  const std::vector<uint8_t> data = Random(sde::texture::Etc1Size(kSide, kSide));
  const std::string differ = CompareEtc1(data);
  if (!differ.empty()) return peerratio::Mismatch(state, differ);
  std::vector<uint8_t> out(kSide * kSide * 3);
  for (auto _ : state) {
    etc1_decode_image(data.data(), out.data(), kSide, kSide, 3, kSide * 3);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_Etc1Libetc1);

void BM_Pvrtc4Ours(benchmark::State& state) {
  const std::vector<uint8_t> data = Random(sde::texture::PvrtcSize(kSide, kSide, 4));
  std::vector<uint8_t> out(kSide * kSide * 4);
  for (auto _ : state) {
    sde::texture::DecodePvrtc(data.data(), data.size(), kSide, kSide, 4, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_Pvrtc4Ours);

}  // namespace

int main(int argc, char** argv) { return peerratio::Main(argc, argv, {{"BM_Etc1Ours", "BM_Etc1Libetc1"}}); }
