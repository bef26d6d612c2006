/*
 * HeapModel.h — checks an allocator against a trivial model (a map of the
 * live blocks): every block 16-byte aligned, no two live blocks overlapping,
 * and every block's contents intact until it is freed.
 */
#ifndef SDE_FOUNDATION_TESTS_HEAPMODEL_H
#define SDE_FOUNDATION_TESTS_HEAPMODEL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace heapmodel {

struct Live {
  size_t size;
  unsigned char fill;
};

class Model {
 public:
  /* Records a new block; returns false (and reports) when it breaks the model. */
  bool Add(void* p, size_t size, unsigned char fill) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (a % 16 != 0) {
      ADD_FAILURE() << "block " << p << " not 16-byte aligned";
      return false;
    }
    auto next = blocks_.lower_bound(a);
    if (next != blocks_.end() && next->first < a + (size ? size : 1)) {
      ADD_FAILURE() << "block " << p << " overlaps a live block";
      return false;
    }
    if (next != blocks_.begin()) {
      auto prev = std::prev(next);
      if (prev->first + prev->second.size > a) {
        ADD_FAILURE() << "block " << p << " overlaps a live block";
        return false;
      }
    }
    std::memset(p, fill, size);
    blocks_[a] = Live{size, fill};
    return true;
  }

  /* Checks the block's contents and forgets it. */
  bool Remove(void* p) {
    auto it = blocks_.find(reinterpret_cast<uintptr_t>(p));
    if (it == blocks_.end()) return false;
    const unsigned char* c = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < it->second.size; ++i)
      if (c[i] != it->second.fill) {
        ADD_FAILURE() << "block " << p << " was overwritten at byte " << i;
        return false;
      }
    blocks_.erase(it);
    return true;
  }

  std::vector<void*> Blocks() const {
    std::vector<void*> out;
    for (const auto& b : blocks_) out.push_back(reinterpret_cast<void*>(b.first));
    return out;
  }

 private:
  std::map<uintptr_t, Live> blocks_;
};

/* The engine's typical mix: mostly 8–256 bytes, some 257–4096, a few large. */
inline size_t TypicalSize(std::mt19937& rng) {
  const unsigned r = rng() % 100;
  if (r < 80) return rng() % 257;
  if (r < 95) return 257 + rng() % 3840;
  return 4096 + rng() % 12000;
}

/* Random allocations and frees checked against the model; the allocator may
 * refuse (null) when full.  Frees everything at the end. */
inline void Exercise(const std::function<void*(size_t)>& alloc, const std::function<void(void*)>& release,
                     unsigned seed, int operations) {
  std::mt19937 rng(seed);
  Model model;
  std::vector<void*> live;
  for (int i = 0; i < operations; ++i) {
    if (live.empty() || rng() % 100 < 55) {
      const size_t size = TypicalSize(rng);
      void* p = alloc(size);
      if (!p) continue;
      if (!model.Add(p, size, static_cast<unsigned char>(rng()))) return;
      live.push_back(p);
    } else {
      const size_t k = rng() % live.size();
      void* p = live[k];
      live[k] = live.back();
      live.pop_back();
      if (!model.Remove(p)) return;
      release(p);
    }
  }
  for (void* p : live) {
    model.Remove(p);
    release(p);
  }
}

}  // namespace heapmodel

#endif  // SDE_FOUNDATION_TESTS_HEAPMODEL_H
