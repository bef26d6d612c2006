/*
 * CUnitFormat.h — internal values (metres, m/s, m², degrees, seconds) as
 * texts and numbers in the units the user has chosen.
 *
 * Every call reads the current settings (CControlCenter): the distance and
 * speed unit (0 metric, 1 nautical, 2 imperial), the height unit (0 metres,
 * 1 feet), the area unit (0-8, table in CUnitFormat.cpp), the coordinate
 * type (0 geographic, 1 projected) and angle unit (0 degrees, 1 degrees and
 * minutes, 2 degrees, minutes and seconds) of the current coordinate base,
 * and the clock format (0 12-hour, otherwise 24-hour).  A unit value
 * outside its range leaves texts empty (areas: counts as m²).
 *
 * Threads: the GUI thread and the search-task thread call it; it keeps no
 * state of its own.
 */
#ifndef PROGRAM_SHELL_CUNITFORMAT_H
#define PROGRAM_SHELL_CUNITFORMAT_H

#include <string>

class CUnitFormat {
 public:
  /* The one instance, made on first use and never freed. */
  static CUnitFormat* Instance();

  /* The current local time: 24-hour "H:MM:SS", 12-hour "AM H:MM:SS" /
   * "PM H:MM:SS" with hours 12, 1-11. */
  void FormatClock(wchar_t* buffer, int size);
  /* "HH:MM " (or "HH:MM:SS " when second is not -1); the 12-hour clock puts
   * "AM" or "PM" before the blank. */
  void FormatTimeOfDay(int hour, int minute, std::wstring& out, int second = -1);
  /* "MMm:SSs" below an hour, "HHh:MMm" (three digits of hours from 100),
   * "Hh" from 1000 hours. */
  void FormatDuration(int seconds, std::wstring& out);
  /* The compass sector of an angle counted counter-clockwise from east, in
   * degrees (0-360; other angles leave out untouched), in the interface
   * language; out holds kDirectionChars characters.  0 for a null out. */
  static constexpr int kDirectionChars = 8;
  int FormatDirection(double angle, wchar_t* out);

  std::wstring& FormatDistance(std::wstring& out, const double& metres, bool autoScale);
  /* Decimals a distance field shows in a distance unit (0 metres, 1
   * nautical miles, 2 feet): whole metres and feet, thousandths of a
   * nautical mile. */
  static int DistanceFieldDecimals(int unit) { return unit == 1 ? 3 : 0; }
  /* A distance the user sets in a distance field (an alarm radius) as that
   * field shows it, for every other place that shows it: the value in the
   * distance unit at the field's decimals, then the unit ("66 ft"). */
  std::wstring& FormatFieldDistance(std::wstring& out, double metres);
  /* Unit of short distances: "m", "nm" or "ft". */
  void DistanceUnitName(std::wstring& out);
  void SpeedUnitName(std::wstring& out);
  /* Name of the area unit of the setting or of index. */
  void AreaUnitName(std::wstring& out, bool fromSetting, int index);

  void FormatSpeed(double mps, std::wstring& out);
  /* value in m/s becomes the user's unit; name that unit's name. */
  void SpeedUnitValue(double& value, std::wstring& name);
  void FormatHeight(std::wstring& out, const double& metres);
  /* A position's accuracy estimate in metres, in whole units of the height
   * setting ("4m", "13ft"; a positive one below half a unit reads 1);
   * "--" when there is none (0, negative or not a number); empty for an
   * unknown unit setting. */
  void FormatAccuracy(std::wstring& out, double metres);
  void HeightUnitValue(double& value, std::wstring& name);
  void FormatAltitude(double metres, std::wstring& out);

  /* value in unit fromIndex converted to toIndex (or to the setting). */
  double ConvertArea(double value, int fromIndex, bool toSetting, int toIndex);
  void FormatArea(std::wstring& out, double value, int fromIndex, bool toSetting, int toIndex);

  /* One coordinate: "%.2f" metres on a projected grid; on a geographic
   * one degrees, degrees and minutes, or degrees, minutes and seconds.  A
   * negative value carries its sign once in front ("-0°30.000'"). */
  void FormatCoord(double value, std::wstring& out);

  /* Shortest and longest distance an entry accepts in the distance unit;
   * both untouched for an unknown unit. */
  void GetDistanceRange(double& min, double& max);

  static double FeetToMetres(double v) { return v * 0.3048; }
  static double MetresToFeet(double v) { return v * 3.280839895013123; }
  static double NauticalMilesToMetres(double v) { return v * 1852.0; }
  static double MetresToNauticalMiles(double v) { return v * 0.0005399568034557236; }
  static double SqMetresToSqFeet(double v) { return v * 10.764262648008613; }
  static double SqFeetToSqMetres(double v) { return v * 0.0929; }

 private:
  CUnitFormat() = default;
};

#endif  // PROGRAM_SHELL_CUNITFORMAT_H
