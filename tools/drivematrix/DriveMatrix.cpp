/*
 * DriveMatrix.cpp — see DriveMatrix.h.
 */
#include "DriveMatrix.h"

#include <chrono>
#include <cstdlib>

#include "DriveMeasures.h"
#include "MatrixReport.h"
#include "sde/CRouteMemoryPools.h"
#include "sde/CSDEControler.h"

namespace drivematrix {

DriveMatrix::DriveMatrix() = default;

// Takes the engine down only if Open got past InitSDE; the sites go first, then the memory pools,
// then the engine itself.
DriveMatrix::~DriveMatrix() {
  sites_.reset();
  if (open_) {
    sde::CRouteMemoryPools::DeleteInstance();
    if (sde::CSDEControler* c = sde::CSDEControler::GetSDEControl()) c->UninitSDE();
  }
}

bool DriveMatrix::Open(std::string& error) {
  sde::CSDEControler* control = sde::CSDEControler::GetSDEControl();
  // Preset so the message still carries a code when there is no controller and InitSDE is not
  // reached.
  sde::EnSysErrorCode code = sde::EN_ERR_MEMORY;
  if (!control || control->InitSDE("\\cfg", code) != 1) {
    error = "the map engine does not start (error " + std::to_string(static_cast<int>(code)) + ")";
    return false;
  }
  // Set before the map is read, so the destructor also shuts the engine down when Load fails
  // below.
  open_ = true;
  control->SetMapPath("\\SDMMC\\Map", 1);
  if (!graph_.Load(error)) {
    error = "\\SDMMC\\Map: " + error;
    return false;
  }
  // Built only now because the constructor of DriveSites walks the roads of the loaded graph.
  // Until then Sites() has nothing to return.
  sites_.reset(new DriveSites(graph_));
  return true;
}

DriveRecord DriveMatrix::Drive(const Site& site, Driver driver, const Language& language, const Pace& pace,
                               FILE* trace) {
  MatrixDrive drive(graph_, *sites_, pace);
  return drive.Run(site, driver, language, trace);
}

int DriveMatrix::Run(const MatrixOptions& options, FILE* out) {
  std::vector<Kind> kinds = options.kinds;
  if (kinds.empty())
    for (int k = 0; k < kKinds; ++k) kinds.push_back(static_cast<Kind>(k));
  MatrixReport report;
  // One drive asked for by name: its kind and site only.
  int onlyIndex = -1;
  if (!options.only.empty()) {
    // The kind may itself hold dashes, so the split is at the last dash before the first space:
    // "u-turn-2 ignore en" gives kind "u-turn" and, as atoi stops at the space, index 2.
    const size_t space = options.only.find(' '), dash = options.only.rfind('-', space);
    Kind kind;
    if (space == std::string::npos || dash == std::string::npos ||
        !KindByName(options.only.substr(0, dash), kind))
      return report.Print(out);
    kinds = {kind};
    onlyIndex = std::atoi(options.only.c_str() + dash + 1);
  }
  for (Kind kind : kinds) {
    const int drives = options.subset ? 1 : options.drives;
    // A drive asked for by name runs its index alone, even one at or beyond options.drives;
    // otherwise the indices run from 0.
    for (int index = onlyIndex >= 0 ? onlyIndex : 0; index < (onlyIndex >= 0 ? onlyIndex + 1 : drives);
         ++index) {
      // The runs of this site: (driver, language).
      std::vector<std::pair<Driver, Language>> runs;
      if (options.subset) {
        const std::pair<Driver, Driver> drivers = SubsetDrivers(kind);
        runs = {{drivers.first, kChinese}, {drivers.second, kEnglish}};
      } else {
        for (Driver d : options.drivers)
          for (const Language& l : options.languages) runs.push_back({d, l});
      }
      // Only kind and index were parsed above; driver and language are chosen by comparing the
      // whole name. With subset set, the name must therefore be one of the two pairs the subset
      // gives this kind.
      if (!options.only.empty()) {
        std::vector<std::pair<Driver, Language>> kept;
        for (const auto& r : runs)
          if (std::string(KindName(kind)) + "-" + std::to_string(index) + " " + DriverName(r.first) + " " +
                  r.second.name ==
              options.only)
            kept.push_back(r);
        runs = kept;
      }
      // Tested before Find, which may have the navigator compute dozens of routes for a site
      // nobody drives.
      if (runs.empty()) continue;
      Site site;
      std::string why;
      // One site serves all its runs, so drivers and languages meet the same route and noise
      // settings. Seed 2024, kind 3, index 2 gives 5026.
      if (!sites_->Find(kind, index, SeedOf(options.seed, kind, index), site, why)) {
        report.AddMissing(kind, index, why);
        if (options.progress)
          std::fprintf(options.progress, "%s-%d: %s\n", KindName(kind), index, why.c_str());
        continue;
      }
      for (const auto& r : runs) {
        const auto t0 = std::chrono::steady_clock::now();
        const DriveRecord rec = Drive(site, r.first, r.second, options.pace, options.trace);
        const DriveMeasures m = DriveMeasures::Of(rec);
        report.Add(rec, m);
        if (options.progress) {
          const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
          std::fprintf(options.progress, "%s: %s (%s; %zu s driven, %.1f s)\n", rec.Name().c_str(),
                       m.Passed() ? "passed" : "failed", site.where.c_str(), rec.seconds.size(), s);
          std::fflush(options.progress);
        }
      }
    }
  }
  return report.Print(out);
}

}  // namespace drivematrix
