/*
 * MatrixReport.h — the drive matrix's tables: one per kind, a row a drive
 * (its measures, its arrival, the way driven against the shortest, the
 * rules it broke) with the count passed above it and where each site is
 * below it; then the drives passed by kind and driver, the drives failing
 * each rule with the worst of them, and the drives that failed.  The
 * columns are those of docs/DRIVE-MATRIX.md; the tables are Markdown.
 */
#ifndef TOOLS_DRIVEMATRIX_MATRIXREPORT_H
#define TOOLS_DRIVEMATRIX_MATRIXREPORT_H

#include <cstdio>
#include <string>
#include <vector>

#include "DriveMeasures.h"
#include "MatrixDrive.h"

namespace drivematrix {

class MatrixReport {
 public:
  void Add(const DriveRecord& record, const DriveMeasures& measures);
  /* A site that could not be found: its drives are not run. */
  void AddMissing(Kind kind, int index, const std::string& why);
  /* The tables; the number of drives that failed (not run ones included). */
  int Print(FILE* out) const;

 private:
  void PrintSummary(FILE* out) const;

  struct Row {
    Kind kind;
    Driver driverKind;
    std::string name, driver, language, sigma, sign, route, routes, bare, uTurn, old, prompts, away,
        junctions, first, jump, arrived, driven, shortest, ratio, faults;
    bool passed, notRun;
    std::vector<Fault> broken;
  };
  std::vector<Row> rows_;
  struct SiteLine {
    Kind kind;
    std::string name, where;
  };
  std::vector<SiteLine> sites_;
  std::vector<std::string> missing_;
};

}  // namespace drivematrix

#endif  // TOOLS_DRIVEMATRIX_MATRIXREPORT_H
