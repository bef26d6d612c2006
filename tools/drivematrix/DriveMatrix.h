/*
 * DriveMatrix.h — the drive matrix as a whole: opens the map set of the
 * device root through the engine, reads its road graph, finds the sites
 * of the drives asked for and runs each in every driver behaviour and
 * language asked for, then prints the tables (MatrixReport).
 *
 * Drive n of a kind is seeded by seed + 1000 × kind + n, so a drive keeps
 * its site and noise whatever else is run beside it.  The subset runs the
 * first drive of every kind once per language, the drivers taking turns
 * (kind k: driver k mod 3 in Chinese, the next one in English), so each
 * behaviour is met in each language.
 *
 * Threads: one thread, which becomes the navigator's GUI thread.  One
 * matrix per process (the engine and the navigator are the process's).
 */
#ifndef TOOLS_DRIVEMATRIX_DRIVEMATRIX_H
#define TOOLS_DRIVEMATRIX_DRIVEMATRIX_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DriveKind.h"
#include "DriveSites.h"
#include "MatrixDrive.h"
#include "RoadGraph.h"

namespace drivematrix {

struct MatrixOptions {
  int drives = 8;  // sites per kind
  uint32_t seed = 2024;
  std::vector<Kind> kinds;  // empty: all
  std::vector<Driver> drivers{Driver::Follow, Driver::Ignore, Driver::Random};
  Pace pace;  // each route shown in the second its fix asked it
  std::vector<Language> languages{kChinese, kEnglish};
  bool subset = false;
  std::string only;          // one drive by its name ("u-turn-2 ignore en")
  FILE* trace = nullptr;     // every second of every drive run
  FILE* progress = nullptr;  // a line a drive as it ends
};

class DriveMatrix {
 public:
  DriveMatrix();
  ~DriveMatrix();
  DriveMatrix(const DriveMatrix&) = delete;
  DriveMatrix& operator=(const DriveMatrix&) = delete;

  /* Opens the map set under the platform's device root (SDMMC/Map) and
   * reads its road graph; false with `error` when it cannot. */
  bool Open(std::string& error);
  const RoadGraph& Graph() const { return graph_; }
  DriveSites& Sites() { return *sites_; }
  /* Runs one drive; its record. */
  DriveRecord Drive(const Site& site, Driver driver, const Language& language, const Pace& pace,
                    FILE* trace = nullptr);
  /* The drivers of the subset's drive of `kind` in Chinese and in English. */
  static std::pair<Driver, Driver> SubsetDrivers(Kind kind) {
    const int k = static_cast<int>(kind);
    return {static_cast<Driver>(k % kDrivers), static_cast<Driver>((k + 1) % kDrivers)};
  }
  /* Runs the drives of `options`, prints the tables to `out`; the number
   * of drives that failed. */
  int Run(const MatrixOptions& options, FILE* out);

  static uint32_t SeedOf(uint32_t seed, Kind kind, int index) {
    return seed + 1000u * static_cast<uint32_t>(kind) + static_cast<uint32_t>(index);
  }

 private:
  bool open_ = false;
  RoadGraph graph_;
  std::unique_ptr<DriveSites> sites_;
};

}  // namespace drivematrix

#endif  // TOOLS_DRIVEMATRIX_DRIVEMATRIX_H
