// Profile li-scale: the li set plus plainly synthetic points of interest,
// for the benchmarks of the search (its README and manifest say so).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Model.h"
#include "Rules.h"
#include "Text.h"

namespace mapmaker {

// Adds `count` seeded POIs: names of two to four syllables (often followed
// by a word), positions inside the municipalities' rings, the classes in
// turn (every class), data level 3 or 4, and a "+423" phone on every 50th.
// Their node ids are negative (-1, -2, …).  Returns how many were added (0
// without division rings).
size_t AddSyntheticPois(Model& model, const Rules& rules, size_t count, uint64_t seed);

constexpr size_t kScalePois = 100000;
constexpr uint64_t kScaleSeed = 4471;

}  // namespace mapmaker
