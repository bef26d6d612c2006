/*
 * MatrixReport.cpp — see MatrixReport.h.
 */
#include "MatrixReport.h"

#include <algorithm>
#include <cmath>

namespace drivematrix {

namespace {

// The values of each deviation, "a/b".
template <typename F>
std::string PerDeviation(const DriveMeasures& m, F value) {
  std::string out;
  for (const DeviationMeasures& d : m.deviations) out += (out.empty() ? "" : "/") + value(d);
  return out.empty() ? "-" : out;
}

std::string Seconds(int s) { return s < 0 ? "never" : std::to_string(s); }

std::string Fixed(double v, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}

}  // namespace

void MatrixReport::Add(const DriveRecord& rec, const DriveMeasures& m) {
  Row r;
  r.kind = rec.site.kind;
  r.driverKind = rec.driver;
  r.name = std::string(KindName(rec.site.kind)) + "-" + std::to_string(rec.site.index);
  r.driver = DriverName(rec.driver);
  r.language = rec.language.name;
  r.sigma = Fixed(rec.site.sigma, 1);
  r.sign = PerDeviation(m, [](const DeviationMeasures& d) { return Seconds(d.sign); });
  r.route = PerDeviation(m, [](const DeviationMeasures& d) { return Seconds(d.route); });
  r.routes = PerDeviation(m, [](const DeviationMeasures& d) { return std::to_string(d.routes); });
  r.bare = PerDeviation(m, [](const DeviationMeasures& d) {
    return std::to_string(d.bareRun) + " (" + std::to_string(d.bareTotal) + ")";
  });
  r.uTurn = PerDeviation(m, [](const DeviationMeasures& d) { return std::to_string(d.uTurn); });
  r.old = PerDeviation(m, [](const DeviationMeasures& d) { return std::to_string(d.old); });
  r.prompts =
      std::to_string(m.prompts) + "/" + std::to_string(m.promptsElse) + "/" + std::to_string(m.promptsBand);
  r.away = std::to_string(m.awayRun);
  r.junctions = std::to_string(m.uTurnJunctions);
  r.first = m.firstMargin < 1e17 ? std::to_string(static_cast<int>(std::floor(m.firstMargin))) : "-";
  r.jump = std::to_string(m.arrivalJump);
  r.arrived = m.arrived ? "yes" : "no";
  if (m.arrived) r.arrived += " " + std::to_string(static_cast<int>(m.arrivalOff)) + "m";
  r.driven = m.driven >= 0 ? std::to_string(static_cast<int>(m.driven)) : "-";
  r.shortest = m.shortest >= 0 ? std::to_string(static_cast<int>(m.shortest)) : "-";
  r.ratio = m.driven >= 0 && m.shortest > 0 ? Fixed(m.driven / m.shortest, 2) : "-";
  std::vector<std::string> texts;
  for (const Fault& f : m.faults) texts.push_back(f.text);
  r.faults = !m.notRun.empty() ? "not run: " + m.notRun : texts.empty() ? "-" : Join(texts);
  r.passed = m.Passed();
  r.notRun = !m.notRun.empty();
  r.broken = m.faults;
  rows_.push_back(r);
  const std::string where =
      rec.site.where + " (from " + std::to_string(static_cast<long>(rec.site.origin.x)) + "," +
      std::to_string(static_cast<long>(rec.site.origin.y)) + " to " +
      std::to_string(static_cast<long>(rec.site.dest.x)) + "," +
      std::to_string(static_cast<long>(rec.site.dest.y)) + ", a route of " +
      std::to_string(static_cast<int>(rec.site.routeLength)) + " m; sigma " + r.sigma + " m, correlation " +
      std::to_string(static_cast<int>(rec.site.correlation)) + " s)";
  if (std::find_if(sites_.begin(), sites_.end(), [&](const SiteLine& s) { return s.name == r.name; }) ==
      sites_.end())
    sites_.push_back(SiteLine{r.kind, r.name, where});
}

void MatrixReport::AddMissing(Kind kind, int index, const std::string& why) {
  missing_.push_back(std::string(KindName(kind)) + "-" + std::to_string(index) + ": " + why);
}

int MatrixReport::Print(FILE* out) const {
  int failed = 0;
  std::vector<std::string> failures;
  for (int k = 0; k < kKinds; ++k) {
    std::vector<const Row*> rows;
    for (const Row& r : rows_)
      if (static_cast<int>(r.kind) == k) rows.push_back(&r);
    if (rows.empty()) continue;
    int passed = 0;
    for (const Row* r : rows) passed += r->passed;
    std::fprintf(out, "\n%s: %zu drives, %d passed\n\n", KindName(static_cast<Kind>(k)), rows.size(), passed);
    std::fprintf(
        out,
        "| drive | driver | lang | sigma m | sign s | route s | routes | bare s | U-turn s | old s | "
        "said | away s | U-turn jn | first m | ETA s | arrived | driven m | shortest m | ratio | faults |\n");
    std::fprintf(
        out,
        "|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|---:|---:|---|\n");
    for (const Row* r : rows) {
      std::fprintf(
          out,
          "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | "
          "%s | %s |\n",
          r->name.c_str(), r->driver.c_str(), r->language.c_str(), r->sigma.c_str(), r->sign.c_str(),
          r->route.c_str(), r->routes.c_str(), r->bare.c_str(), r->uTurn.c_str(), r->old.c_str(),
          r->prompts.c_str(), r->away.c_str(), r->junctions.c_str(), r->first.c_str(), r->jump.c_str(),
          r->arrived.c_str(), r->driven.c_str(), r->shortest.c_str(), r->ratio.c_str(), r->faults.c_str());
      if (!r->passed) {
        ++failed;
        failures.push_back(r->name + " " + r->driver + " " + r->language + ": " + r->faults);
      }
    }
    std::fprintf(out, "\n");
    for (const SiteLine& s : sites_)
      if (static_cast<int>(s.kind) == k) std::fprintf(out, "- %s: %s\n", s.name.c_str(), s.where.c_str());
  }
  for (const std::string& m : missing_) {
    ++failed;
    failures.push_back(m);
  }
  PrintSummary(out);
  std::fprintf(out, "\n%zu drives, %d failed\n", rows_.size(), failed - static_cast<int>(missing_.size()));
  if (!missing_.empty()) std::fprintf(out, "%zu sites not found\n", missing_.size());
  for (const std::string& f : failures) std::fprintf(out, "FAILED %s\n", f.c_str());
  return failed;
}

void MatrixReport::PrintSummary(FILE* out) const {
  // Passed by kind and driver.
  std::fprintf(out, "\nPassed, by kind and driver:\n\n| kind |");
  for (int d = 0; d < kDrivers; ++d) std::fprintf(out, " %s |", DriverName(static_cast<Driver>(d)));
  std::fprintf(out, " all |\n|---|");
  for (int d = 0; d <= kDrivers; ++d) std::fprintf(out, "---:|");
  std::fprintf(out, "\n");
  auto cell = [](int passed, int all) {
    return all ? std::to_string(passed) + "/" + std::to_string(all) : "-";
  };
  for (int k = 0; k <= kKinds; ++k) {
    int passed[kDrivers + 1] = {}, count[kDrivers + 1] = {};
    for (const Row& r : rows_) {
      if (k < kKinds && static_cast<int>(r.kind) != k) continue;
      for (int d : {static_cast<int>(r.driverKind), kDrivers}) {
        ++count[d];
        passed[d] += r.passed;
      }
    }
    if (k < kKinds && count[kDrivers] == 0) continue;
    std::fprintf(out, "| %s |", k < kKinds ? KindName(static_cast<Kind>(k)) : "all");
    for (int d = 0; d <= kDrivers; ++d) std::fprintf(out, " %s |", cell(passed[d], count[d]).c_str());
    std::fprintf(out, "\n");
  }
  // Drives failing each rule, and the worst.
  std::fprintf(out, "\nFailing, by rule:\n\n| rule | drives | worst |\n|---|---:|---|\n");
  for (int k = 0; k < kRules; ++k) {
    int drives = 0;
    const Row* worstRow = nullptr;
    const Fault* worst = nullptr;
    for (const Row& r : rows_) {
      bool broke = false;
      for (const Fault& f : r.broken) {
        if (static_cast<int>(f.rule) != k) continue;
        broke = true;
        if (!worst || f.value > worst->value) worst = &f, worstRow = &r;
      }
      drives += broke;
    }
    std::fprintf(
        out, "| %s | %d | %s |\n", RuleName(static_cast<Rule>(k)), drives,
        worst ? (worstRow->name + " " + worstRow->driver + " " + worstRow->language + ": " + worst->text)
                    .c_str()
              : "-");
  }
  int notRun = 0;
  for (const Row& r : rows_) notRun += r.notRun;
  if (notRun) std::fprintf(out, "| not run | %d | |\n", notRun);
}

}  // namespace drivematrix
