/*
 * CQuickSpellWnd.h — the quick-spell screen (window type 25): a keypad of
 * letter keys for the pinyin initials of a name.  After every key it asks
 * the opener's proxy (its incremental initials index) how many entries
 * match and which letters may follow, shows the count and disables the
 * letters that cannot follow.  "查找" hands the initials to the opener
 * (1060, p1 this screen, p2 the text), which closes this screen and runs
 * the search; the back key closes it without a result.
 *
 * Keys (grid index): 0 "A", 1 "B", 2 "回退", 3 "查找", 4-27 "C"-"Z";
 * 7 rows of 4.  Left and Right go along the rows, wrapping around; Up and
 * Down stay in the key's column, round its ends.  Both pass over the
 * letters greyed out to the next enabled key; Up or Down in a column with
 * no other enabled key leaves the key where it is.  One letter and two start the index
 * afresh (one letter counts the names of that one initial and those whose
 * initials start with it), more narrow it.  With any letter typed only
 * the letters that may follow stay enabled (none when the index could not
 * be asked); with none, every letter is.
 * At most 258 letters.
 *
 * Category code (set by the opener): 0 every POI layer, 254 the exit
 * layers 17-19, 255 towns, any other value a POI big class.
 * The proxy is borrowed; this screen only releases its initials index,
 * and only while it holds one: releasing also stops the proxy's task, so a
 * screen closed after "查找" must not stop the search its opener started.
 * Threads: the GUI thread.
 */
#ifndef PROGRAM_MAPNAV_SEARCH_CQUICKSPELLWND_H
#define PROGRAM_MAPNAV_SEARCH_CQUICKSPELLWND_H

#include <cstdint>
#include <string>

#include "CBaseWnd.h"

class CListCtrl;
class CQueryProxy;
class CText;

class CQuickSpellWnd : public CBaseWnd {
 public:
  /* The screen's title, then the letters enabled now ("A…Z" order). */
  void Describe(TWidgetTexts& out) override {
    CBaseWnd::Describe(out);
    out.texts.push_back(EnabledLetters());
  }
  enum : int { kType = 25 };
  enum : int { kKeys = 28, kKeyBack = 2, kKeyFind = 3 };
  enum : uint8_t { kAllLayers = 0, kExitLayers = 254, kTowns = 255 };
  static constexpr int kMaxLetters = 258;

  CQuickSpellWnd(CUWnd* parent, int type);
  ~CQuickSpellWnd() override;

  int OnNotify(TNotifyMessage* msg) override;
  /* Up and Down on the grid (see above); the rest as every screen. */
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  int Create(CWidget* owner, const RECT& rect) override;
  int CreateMenu() override { return 0; }

  void SetProxy(CQueryProxy* proxy) { m_pProxy = proxy; }
  /* An opener about to destroy its proxy: every quick-spell screen that
   * borrowed it releases its index and forgets it (the window manager may
   * close the opener first, as when the program ends). */
  static void ForgetProxy(CQueryProxy* proxy);
  void SetCategoryCode(uint8_t code) { m_nCode = code; }

  /* The key step of one grid key (0-27). */
  void PressKey(int index);

  const std::wstring& GetTyped() const { return m_typed; }
  int GetCount() const { return m_nCount; }
  /* The letter of a key, 0 for keys 2 and 3. */
  static wchar_t LetterOf(int index);
  /* The letters whose keys are enabled, in alphabetical order. */
  std::wstring EnabledLetters() const;

 private:
  int IndexStep(wchar_t letter, uint32_t mode);
  void Refresh();

  CText* m_pTextDisplay;
  CText* m_pCountDisplay;
  CListCtrl* m_pGrid;
  CQueryProxy* m_pProxy = nullptr;
  std::wstring m_typed;
  int m_nCount = 0;
  uint8_t m_nCode = kAllLayers;
  wchar_t m_next[30] = {};
  bool m_bIndexHeld = false;  // the proxy holds an index node of ours
  int m_bCreated = 0;
};

#endif  // PROGRAM_MAPNAV_SEARCH_CQUICKSPELLWND_H
