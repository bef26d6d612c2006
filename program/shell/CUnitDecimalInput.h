/*
 * CUnitDecimalInput.h — the numeric entry field for a quantity the user
 * sees in a unit of his choice.  Screens load and read values in the
 * system's internal units; the field converts to and from the units of the
 * settings and shows the unit beside the digits.  A value never edited
 * comes back exactly as it was loaded.
 *
 * Kinds and internal units: 0 length (m), 1 time (s), 2 distance (m),
 * 3 speed (km/h), 4 angle (degrees), 5 area (m2), 6 a WGS 84 longitude and
 * latitude pair shown in the user's coordinate system.  A unit setting that
 * cannot be read or is out of range shows the value unconverted with the
 * internal unit's text.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SHELL_CUNITDECIMALINPUT_H
#define PROGRAM_SHELL_CUNITDECIMALINPUT_H

#include "DecimalInput.h"

enum EnUnitKind : int {
  UNIT_LENGTH = 0,
  UNIT_TIME = 1,
  UNIT_DISTANCE = 2,
  UNIT_SPEED = 3,
  UNIT_ANGLE = 4,
  UNIT_AREA = 5,
  UNIT_COORD = 6
};

class CUnitDecimalInput : public CDecimalInput {
 public:
  CUnitDecimalInput();

  /* Loads one value of that kind; the field's result. */
  int SetValue(double value, int kind);
  /* The loaded value bit for bit when untouched, else the field's value
   * (clamped to its range) in internal units; 0 when it is out of range
   * and the field has no range. */
  int GetValue(double& value);
  /* An untouched field: the loaded values; a touched pair: the pair read
   * back to WGS 84 (1), or, when the grid cannot read it back, the loaded
   * values (-1).  Otherwise as GetValue for one value. */
  int GetValues(double* values, int count);
  /* Loads a pair (kind 6: shown in the user's system, latitude or northing
   * in field 0; values converted in place) or one value.  A pair the
   * user's grid cannot express shows "---" and is left in WGS 84 (0); a
   * grid whose settings are invalid is named once (TellUserGridSettingsInvalid). */
  int SetCoordInputs(double* values, int count, int kind);

  int GetKind() const { return m_nKind; }

  /* Return ending the edit of a pair the grid cannot read back tells so
   * and shows the loaded position again.  Else as the field. */
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  int m_nKind = UNIT_LENGTH;
  double m_stored[2] = {0, 0};
};

#endif  // PROGRAM_SHELL_CUNITDECIMALINPUT_H
