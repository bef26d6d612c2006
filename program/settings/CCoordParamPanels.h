/*
 * CCoordParamPanels.h — the two full-screen parameter panels of the
 * coordinate settings screen, each owned by one of its link buttons:
 * CDatumParamPanel edits the ellipsoid axis, inverse flattening and the
 * seven-parameter datum shift; CProjParamPanel chooses one of the ten
 * projections and edits its parameters in one of four sub-panels (zone,
 * origin, scale, conic).
 *
 * The panels keep no values: every field is bound to a coordinate key of
 * the selected reference (CControlCenter::SetCordinateBase).  A panel
 * reads its keys when shown and writes them when hidden with F3; double
 * keys reach Config.xml with the screen's next SaveConfig, the projection
 * type (an integer) at once.  Units: axis, shifts, false easting and
 * northing metres; rotations arc-seconds; K ppm; angles degrees; the UTM
 * zone a whole number 1..60 kept in the central-meridian key.
 *
 * The false northing is the key "FalseNorth"; "North" is the north base
 * and no panel writes it, except that a file of the old layout, whose
 * "North" held the false northing, gets "North" 0 once the false northing
 * has been stored under its own key.
 *
 * Design coordinates of the 240 x 320 screen; texts and bitmaps from the
 * resource pack by identifier, every bitmap released by the destructor.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SETTINGS_CCOORDPARAMPANELS_H
#define PROGRAM_SETTINGS_CCOORDPARAMPANELS_H

#include <vector>

#include "CControlCenter.h"
#include "ControlContainer.h"

class CCombox;
class CDecimalInput;
class CText;

/* A container of labels and decimal fields bound to coordinate keys. */
class CCoordFieldPanel : public CContainerControl {
 public:
  using Getter = int (CControlCenter::*)(double&);
  using Setter = int (CControlCenter::*)(const double&);

  CCoordFieldPanel() = default;
  ~CCoordFieldPanel() override;
  CCoordFieldPanel(const CCoordFieldPanel&) = delete;
  CCoordFieldPanel& operator=(const CCoordFieldPanel&) = delete;

  /* Return on a field that is not being edited opens it with the caret on
   * its last digit, wherever an earlier edit (of this projection or of
   * another sharing the sub-panel) left it; every key then goes on to the
   * container. */
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;

  /* Keys into the fields (a field keeps its text when the getter fails). */
  void LoadFields();
  /* Fields into the keys, in creation order. */
  void StoreFields();

  /* Writes the false northing ("FalseNorth"); a "North" of the old
   * layout (not a north base 0..2) is then cleared to 0. */
  static void StoreFalseNorthing(CControlCenter* cc, double value);

  /* The field bound to a key getter, or null. */
  CDecimalInput* FieldOf(Getter getter) const;
  int FieldCount() const { return static_cast<int>(m_fields.size()); }
  CDecimalInput* FieldAt(int i) const { return m_fields[static_cast<size_t>(i)].field; }

 protected:
  /* A label of a resource string (or the literal text when id is 0). */
  CText* AddLabel(int stringId, const wchar_t* text, const RECT& rect, int grey);
  /* A decimal field (method 0 with width/precision, or 2 for degrees)
   * with back bitmaps 581/580, bound to getter and setter. */
  CDecimalInput* AddField(const RECT& rect, int method, int width, int precision, double minimum,
                          double maximum, Getter getter, Setter setter, int tabRow, int tabColumn, int grey);
  /* Rebinds a field to other keys (Bonne keeps its parallel in Stand1). */
  void Rebind(CDecimalInput* field, Getter getter, Setter setter);
  void DestroyControls();
  /* Bitmap of the pack, released by the destructor. */
  HBITMAP Bitmap(int id);

 private:
  struct Binding {
    CDecimalInput* field;
    Getter getter;
    Setter setter;
  };
  std::vector<CControl*> m_owned;
  std::vector<Binding> m_fields;
  std::vector<int> m_bitmaps;
};

/* The ellipsoid and datum panel: (0,0)-(240,320). */
class CDatumParamPanel : public CCoordFieldPanel {
 public:
  int Create(CWidget* owner, const RECT& rect) override;
  /* Loads the nine fields; axis and inverse flattening take the focus
   * only for the user-defined ellipsoid (row 4). */
  void OnShow(unsigned long flags) override;
  /* Stores the nine fields (also the built-in axis, unchanged). */
  void OnHide(unsigned long flags) override;

  CDecimalInput* GetAxisField() const { return FieldAt(0); }
  CDecimalInput* GetFlatteningField() const { return FieldAt(1); }
  CDecimalInput* GetDxField() const { return FieldAt(2); }
};

/* One parameter sub-panel of the projection panel; its focus may leave
 * upward to the projection selector.  Shown, or left in any way (the
 * panel closed with a field focused, the selector made active), it keeps
 * no focused field: the focus enters it at its first field, and no field
 * of it stays drawn focused beside the control that has the focus. */
class CProjSubPanel : public CCoordFieldPanel {
 public:
  void OnShow(unsigned long flags) override;
  void OnHide(unsigned long flags) override;
  void OnLostFocus() override;

 protected:
  void Finish();

 private:
  void DropFieldFocus();
};

/* UTM zone number 1..60 (central-meridian key). */
class CProjZonePanel : public CProjSubPanel {
 public:
  int Create(CWidget* owner, const RECT& rect) override;
};

/* Central meridian, latitude of origin, false easting and northing.  For
 * Bonne the latitude field holds the standard parallel ("Stand1"), the
 * only latitude that projection uses, and its label says so. */
class CProjOriginPanel : public CProjSubPanel {
 public:
  int Create(CWidget* owner, const RECT& rect) override;
  /* 1: the latitude field is bound to "Stand1" and labelled as the
   * standard parallel, 0: to "LaitudeOrgin", labelled as the latitude of
   * origin. */
  void SetBonne(int bonne);
  CText* GetLatitudeLabel() const { return m_pLatitudeLabel; }

 private:
  CText* m_pLatitudeLabel = nullptr;
  CDecimalInput* m_pLatitude = nullptr;
};

/* False easting and northing, central meridian, latitude of origin and
 * scale factor. */
class CProjScalePanel : public CProjSubPanel {
 public:
  int Create(CWidget* owner, const RECT& rect) override;
};

/* Two standard parallels, central meridian, latitude of origin, false
 * easting and northing. */
class CProjConicPanel : public CProjSubPanel {
 public:
  int Create(CWidget* owner, const RECT& rect) override;
};

/* The projection panel: (0,26)-(240,320), below the screen's title bar. */
class CProjParamPanel : public CContainerControl {
 public:
  CProjParamPanel() = default;
  ~CProjParamPanel() override;
  CProjParamPanel(const CProjParamPanel&) = delete;
  CProjParamPanel& operator=(const CProjParamPanel&) = delete;

  int Create(CWidget* owner, const RECT& rect) override;
  /* Selects the stored type (none outside 0..9) and shows its sub-panel. */
  void OnShow(unsigned long flags) override;
  /* Stores the type and the shown sub-panel's fields; with no type
   * chosen, nothing. */
  void OnHide(unsigned long flags) override;
  /* 0x418 from the selector: the projection defaults, then its sub-panel. */
  int OnNotify(TNotifyMessage* msg) override;

  /* Hides all sub-panels; for a type 0..9 shows and loads its own. */
  void ShowSubPanel(int type);
  /* Stores the fields of the type's sub-panel (nothing outside 0..9). */
  void StoreSubPanel(int type);

  /* The sub-panel of a type, null outside 0..9. */
  CProjSubPanel* SubPanelOf(int type) const;
  CCombox* GetSelector() const { return m_pSelector; }
  CProjZonePanel* GetZonePanel() const { return m_pZone; }
  CProjOriginPanel* GetOriginPanel() const { return m_pOrigin; }
  CProjScalePanel* GetScalePanel() const { return m_pScale; }
  CProjConicPanel* GetConicPanel() const { return m_pConic; }

  /* The UTM zone of a longitude in degrees: floor((lon + 180) / 6) + 1,
   * kept within 1..60. */
  static int UtmZoneOf(double longitude);
  /* Writes the defaults of a newly chosen projection to the selected
   * reference: parallels 40 and 50, central meridian 117, latitude of
   * origin 0, false easting 500000 m, false northing 0, scale 1; UTM (8)
   * the zone of the last known position (1 without one), user UTM (9)
   * scale 0.9996.  The type itself is not written. */
  static void WriteProjectionDefaults(int type);

 private:
  CText* m_pLabel = nullptr;
  CCombox* m_pSelector = nullptr;
  CProjZonePanel* m_pZone = nullptr;
  CProjOriginPanel* m_pOrigin = nullptr;
  CProjScalePanel* m_pScale = nullptr;
  CProjConicPanel* m_pConic = nullptr;
  int m_bSkinned = 0;
};

#endif  // PROGRAM_SETTINGS_CCOORDPARAMPANELS_H
