/*
 * lunarcli — the lunar date of every solar day of a range, one line a day,
 * for the reference check of CLunarCalendar (tools/lunar-reference).
 *
 * Usage: lunarcli FROM TO        (dates as YYYY-MM-DD, both included)
 * Output: "YYYY-MM-DD Y M D L" (lunar year, month, day, leap flag), or
 * "YYYY-MM-DD none" for a day outside the conversion table.
 */
#include <cstdio>

#include "CLunarCalendar.h"

namespace {

bool ParseDate(const char* text, int& y, int& m, int& d) {
  char tail = 0;
  if (std::sscanf(text, "%d-%d-%d%c", &y, &m, &d, &tail) != 3) return false;
  return m >= 1 && m <= 12 && d >= 1 && d <= SolarMonthDays(y, m);
}

}  // namespace

int main(int argc, char** argv) {
  int y = 0, m = 0, d = 0, ty = 0, tm = 0, td = 0;
  if (argc != 3 || !ParseDate(argv[1], y, m, d) || !ParseDate(argv[2], ty, tm, td)) {
    std::fprintf(stderr, "usage: lunarcli YYYY-MM-DD YYYY-MM-DD\n");
    return 2;
  }
  const long last = DaysSince1900(ty, tm, td);
  while (DaysSince1900(y, m, d) <= last) {
    const tagLunarDate l = CLunarCalendar::SolarToLunar(y, m, d);
    if (l.year == 0) {
      std::printf("%04d-%02d-%02d none\n", y, m, d);
    } else {
      std::printf("%04d-%02d-%02d %d %d %d %d\n", y, m, d, l.year, l.month, l.day, l.leap);
    }
    if (++d > SolarMonthDays(y, m)) {
      d = 1;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
  }
  return 0;
}
