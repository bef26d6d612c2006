/*
 * Appends invented points of interest to a model, placed inside the outer rings of its divisions.
 * All choices come from one seeded Random stream, so the same seed, rules and rings give the same
 * points; adding, dropping or reordering a draw changes every value drawn after it. The model's
 * list is sorted by node id at the end.
 */
#include "Synthetic.h"

#include <algorithm>

namespace mapmaker {
namespace {

// splitmix64: the same numbers on every platform and library.
struct Random {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // n must not be zero. The result lies in 0..n-1.
  uint64_t Below(uint64_t n) { return Next() % n; }
};

// Even-odd test: counts the edges crossed by a ray from p towards larger x, and an odd count means
// inside.
bool InRing(const std::vector<Point>& ring, Point p) {
  bool in = false;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const Point& a = ring[i];
    const Point& b = ring[j];
    // Counting only one end of each edge keeps a shared vertex from being counted twice, and it
    // also skips horizontal edges.
    if ((a.y > p.y) == (b.y > p.y)) continue;
    // Cross-multiplied in 64 bits instead of dividing, so no rounding occurs; the comparison flips
    // for falling edges.
    const int64_t lhs = (int64_t(p.x) - a.x) * (int64_t(b.y) - a.y);
    const int64_t rhs = (int64_t(b.x) - a.x) * (int64_t(p.y) - a.y);
    if (b.y > a.y ? lhs < rhs : lhs > rhs) in = !in;
  }
  return in;
}

const char* const kSyllables[] = {"ba", "bel", "berg", "bur", "dorf", "ei", "en", "fal", "gas", "gen", "hof",
                                  "in",  "ka",  "kir",  "lan", "ler",  "ma", "mol", "nen", "ost", "ri",  "ruk",
                                  "sa",  "schel", "ta", "ten", "tri",  "va", "wil", "zen", "zu"};
const char* const kWords[] = {"Haus", "Hof", "Stube", "Laden", "Garten", "Platz", "Werk", "Halle", "Treff", "Eck"};

}  // namespace

size_t AddSyntheticPois(Model& model, const Rules& rules, size_t count, uint64_t seed) {
  std::vector<const std::vector<Point>*> rings;
  for (auto& d : model.divisions)
    for (auto& r : d.outers)
      if (r.size() >= 4) rings.push_back(&r);
  if (rings.empty() || count == 0) return 0;
  Random rng{seed};
  const int layers = rules.poiLastLayer - rules.poiFirstLayer + 1;
  const size_t before = model.pois.size();
  for (size_t i = 0; i < count; ++i) {
    Poi p;
    p.nodeId = -1 - static_cast<int64_t>(i);
    // With first layer 10 and three layers, i = 0..3 gives 10, 11, 12, 10.
    p.layer = rules.poiFirstLayer + static_cast<int>(i % static_cast<size_t>(layers));
    p.level = 3 + static_cast<int>(rng.Below(2));
    // A point of a municipality: a seeded point of a ring's box until the ring holds it.
    const std::vector<Point>& ring = *rings[rng.Below(rings.size())];
    Rect box{ring[0].x, ring[0].y, ring[0].x, ring[0].y};
    for (auto& q : ring) {
      box.minX = std::min(box.minX, q.x);
      box.maxX = std::max(box.maxX, q.x);
      box.minY = std::min(box.minY, q.y);
      box.maxY = std::max(box.maxY, q.y);
    }
    // The ring's first point stands in if 1000 draws all miss a thin ring.
    Point at = ring[0];
    for (int tries = 0; tries < 1000; ++tries) {
      // The + 1 includes the box's far edge. Braces fix the order of the draws: x, then y.
      const Point q{box.minX + static_cast<int32_t>(rng.Below(uint64_t(box.maxX - box.minX) + 1)),
                    box.minY + static_cast<int32_t>(rng.Below(uint64_t(box.maxY - box.minY) + 1))};
      if (InRing(ring, q)) {
        at = q;
        break;
      }
    }
    p.pos = at;
    // Two to four syllables, capitalised, and often a word after them.
    std::string name;
    const uint64_t n = 2 + rng.Below(3);
    for (uint64_t k = 0; k < n; ++k) name += kSyllables[rng.Below(sizeof kSyllables / sizeof *kSyllables)];
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    // True for two draws in three.
    if (rng.Below(3)) name += std::string(" ") + kWords[rng.Below(sizeof kWords / sizeof *kWords)];
    p.name = Utf8ToWide(name);
    if (i % 50 == 0) {
      p.telArea = 423;
      p.phone = 2000000 + static_cast<int64_t>(i / 50);
    }
    model.pois.push_back(std::move(p));
  }
  // Negative ids sort ahead of positive ones, so the newest synthetic point comes first.
  std::sort(model.pois.begin(), model.pois.end(), [](const Poi& a, const Poi& b) { return a.nodeId < b.nodeId; });
  return model.pois.size() - before;
}

}  // namespace mapmaker
