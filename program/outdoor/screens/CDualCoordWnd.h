/*
 * CDualCoordWnd.h — the dual coordinates screen (window type 52): the
 * current GNSS position five times at once, as WGS 84 latitude and
 * longitude and converted into each of the four user coordinate
 * references.  A projected reference shows northing then easting as two
 * plain numbers, a geographic one latitude and longitude in its own angle
 * format.  Nothing on it can be edited; F3 closes it.
 *
 * The references are read when the screen is shown, each from its own
 * section without selecting it, so showing the screen writes nothing and
 * leaves the active reference as it was; changes made while the screen is
 * hidden appear at the next show.  Every GNSS epoch (1035) refreshes the
 * rows.  Without a fix or with the receiver off every value is 0; a
 * reference that cannot express the position (its settings invalid, the
 * point outside its grid) shows "---", and one whose settings are invalid
 * is named once (TellGridSettingsInvalid).
 *
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_OUTDOOR_SCREENS_CDUALCOORDWND_H
#define PROGRAM_OUTDOOR_SCREENS_CDUALCOORDWND_H

#include "CBaseWnd.h"
#include "CoordTransform.h"

class CDecimalInput;
class CMultiText;
class CText;

class CDualCoordWnd : public CBaseWnd {
 public:
  static constexpr int kRows = 5;  // row 0 WGS 84, rows 1..4 the references

  CDualCoordWnd(CUWnd* parent, int type);
  ~CDualCoordWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  /* 1035 refreshes the rows; every message is left to the base. */
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnShow(unsigned long param) override;

  /* Reads the four references from their sections, sets each row's form
   * by its kind, then Refresh. */
  void LoadBases();
  /* The current fix into the five rows, then a repaint. */
  void Refresh();

  CDecimalInput* GetField(int row) const { return m_pFields[row]; }
  CText* GetLabel(int row) const { return m_pLabels[row]; }
  /* Reference row (1..4) as read at the last show. */
  const CoordRefParams& GetParams(int row) const { return m_params[row]; }
  int GetKind(int row) const { return m_kinds[row]; }
  /* The two values last set into a row, before the field's rounding:
   * latitude (northing) and longitude (easting); NaN for "---". */
  double GetShown(int row, int index) const { return m_shown[row][index]; }

 private:
  void FillParams(int base);

  CMultiText* m_pTitle = nullptr;
  CText* m_pLabels[kRows] = {};
  CDecimalInput* m_pFields[kRows] = {};
  CoordRefParams m_params[kRows];
  int m_kinds[kRows] = {};
  double m_shown[kRows][2] = {};
  bool m_bCreated = false;
};

#endif  // PROGRAM_OUTDOOR_SCREENS_CDUALCOORDWND_H
