/*
 * TableTrig.cpp — the 256-entry sine table and its lookups.
 */
#include "sde/TableTrig.h"

#include <array>
#include <cmath>

namespace sde {

namespace {

/* 2π/256 and 256/2π, both as single-precision constants: the table and the
 * index rounding must agree with each other bit for bit. */
constexpr float kStep = 0.024543693f;
constexpr float kIndexPerRadian = 40.743664f;

const std::array<float, 256>& SinTable() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<float>(std::sin(static_cast<double>(i * kStep)));
    return t;
  }();
  return table;
}

const std::array<float, 256>& AsinValues() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<float>(std::asin(-1.0 + i / 128.0));
    return t;
  }();
  return table;
}

unsigned TableIndex(double radians) {
  const float scaled = static_cast<float>(radians) * kIndexPerRadian;
  // Infinities and NaN have no index; finite floats this large are whole
  // multiples of 256 anyway.
  if (!(std::fabs(scaled) < 4.0e18f)) return 0;
  return static_cast<unsigned>(std::lrintf(scaled));
}

}  // namespace

void InitTableTrig() {
  (void)SinTable();
  (void)AsinValues();
}

const float* AsinTable() { return AsinValues().data(); }

double TableSin(double radians) { return SinTable()[TableIndex(radians) & 0xFFu]; }

double TableCos(double radians) { return SinTable()[(TableIndex(radians) + 64u) & 0xFFu]; }

}  // namespace sde
