/*
 * CSettingsFormWnd.h — the common design of the settings screens: a title
 * bar over labelled lists and check boxes, the group loaded into the
 * controls whenever the screen is shown and stored (with one SaveConfig)
 * whenever it is hidden, so leaving a settings screen saves without
 * asking; a power-off or restart while it is shown stores it the same way
 * (the program ends without hiding it); one menu entry, "restore default settings", which after the
 * restore question restores the screen's group and reloads the controls.
 *
 * On-off lists show "on" as entry 0 and "off" as entry 1 and store 1 and
 * 0.  Controls are placed in 240 x 320 design coordinates; texts and
 * bitmaps come from the resource pack by identifier.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_SETTINGS_CSETTINGSFORMWND_H
#define PROGRAM_SETTINGS_CSETTINGSFORMWND_H

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "CBaseWnd.h"
#include "CControlCenter.h"

class CCheckBox;
class CCombox;
class CControl;
class CMultiText;
class CText;

class CSettingsFormWnd : public CBaseWnd {
 public:
  static constexpr unsigned kLabelColor = 0x505050;

  CSettingsFormWnd(CUWnd* parent, int type, int titleId);
  ~CSettingsFormWnd() override;

  int Create(CWidget* owner, const RECT& rect) override;
  void OnShow(unsigned long flags) override;
  void OnHide(unsigned long flags) override;
  /* The program's end (UM_EXIT_PROGRAM) while the screen is shown: its
   * values are stored as leaving it would; the message goes on. */
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  /* 763: the restore question, then the group restore of this window
   * type, the reload and a repaint. */
  void OnMenuCommand(unsigned int command) override;
  int CreateMenu() override;

  /* Settings into the controls (each value only when its getter succeeds). */
  virtual void LoadValues() = 0;
  /* Controls into the settings, then SaveConfig. */
  virtual void SaveValues() = 0;

  static int OnOffEntry(int value) { return value ? 0 : 1; }
  static int OnOffValue(int entry) { return entry == 0 ? 1 : 0; }

 protected:
  /* Makes the screen's controls after the title bar. */
  virtual void BuildControls() = 0;
  /* At the program's end while shown: SaveValues; a screen with parts of
   * its own that store when they close closes them first. */
  virtual void SaveAtExit() { SaveValues(); }

  CText* AddLabel(int stringId, const RECT& rect);
  /* A list of resource strings, skinned as a combo box. */
  CCombox* AddList(const RECT& rect, std::initializer_list<int> strings, int tabRow);
  CCombox* AddList(const RECT& rect, const std::vector<const wchar_t*>& texts, int tabRow);
  /* "on" (1125) then "off" (1120). */
  CCombox* AddOnOffList(const RECT& rect, int tabRow);
  /* A check box titled by a resource string (0: by text), skinned. */
  CCheckBox* AddCheck(const RECT& rect, int stringId, const wchar_t* text, int tabRow, int tabColumn);
  /* ---- Load and store through the facade's accessors: a value reaches
   * its control only when the getter succeeds (a list entry only when the
   * list has it). */
  template <class T>
  static int Read(int (CControlCenter::*getter)(T&), int& value) {
    CControlCenter* cc = CControlCenter::Instance();
    T v{};
    if (!cc || !(cc->*getter)(v)) return 0;
    value = static_cast<int>(v);
    return 1;
  }
  template <class T>
  static int Write(int (CControlCenter::*setter)(const T&), int value) {
    CControlCenter* cc = CControlCenter::Instance();
    const T v = static_cast<T>(value);
    return cc ? (cc->*setter)(v) : 0;
  }
  template <class T>
  static void LoadList(CCombox* list, int (CControlCenter::*getter)(T&)) {
    int v = 0;
    if (Read(getter, v)) SelectEntry(list, v);
  }
  template <class T>
  static void LoadOnOff(CCombox* list, int (CControlCenter::*getter)(T&)) {
    int v = 0;
    if (Read(getter, v)) SelectEntry(list, OnOffEntry(v));
  }
  template <class T>
  static void LoadCheck(CCheckBox* box, int (CControlCenter::*getter)(T&)) {
    int v = 0;
    if (Read(getter, v)) SetChecked(box, v ? 1 : 0);
  }
  static void SelectEntry(CCombox* list, int entry);
  static int Selected(const CCombox* list);
  static void SetChecked(CCheckBox* box, int checked);
  static int Checked(const CCheckBox* box);
  static int SaveConfig();
  /* A resource string (empty when the pack lacks it). */
  static std::wstring PackText(int id);

  /* Takes a control made by the screen (owned from then on). */
  template <class T>
  T* Keep(T* control) {
    m_controls.emplace_back(control);
    return control;
  }

 private:
  int m_nTitle;
  std::unique_ptr<CMultiText> m_pTitleBar;
  std::vector<std::unique_ptr<CControl>> m_controls;
  int m_nCombos = 0;
  int m_nChecks = 0;
  int m_bCreated = 0;
  bool m_bShown = false;  // between OnShow and OnHide: what it shows is not stored yet
};

#endif  // PROGRAM_SETTINGS_CSETTINGSFORMWND_H
