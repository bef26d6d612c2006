/*
 * TextInput.h — the keypad text entry: a full-screen compound control with
 * a title line, an edit line, a candidate bar, a mode panel of 17 keys and a
 * symbol grid shown on demand.
 *
 * The program shows one shared text entry for every name or text field (a
 * field's link button relays to it) and reads the text back when the user
 * leaves it (F3).  The mode panel turns key presses into characters (the
 * multi-tap step on the platform's tick count); the input-mode adapters
 * (InputModeAdapter.h) put them into the edit line or through the
 * input-method facade (ImeFacade.h) into the candidate bar.  Text is wchar_t
 * Unicode; rectangles are screen pixels.  `CTextInput::m_pTextInput` tells
 * the window base whether the text entry is on screen.  GUI thread only.
 *
 * Skin: the skin styler sets the text entry's keys 65 (candidate bar back),
 * 66 (edit line back), 67 (title bar), 68 (mode icon) and the mode panel's
 * keys 69–102 (normal and active bitmaps of its 17 buttons); the symbol keys
 * get keys 0 and 1.
 */
#ifndef GUI_TEXTINPUT_H
#define GUI_TEXTINPUT_H

#include <string>
#include <vector>

#include "ControlContainer.h"
#include "ListCtrl.h"

class CInputModeAdapter;

/* Input modes, with the label the title line shows. */
enum EnumInput {
  INPUT_PINYIN = 0,   // "拼"
  INPUT_STROKE = 1,   // "笔"
  INPUT_DIGITS = 2,   // "123"
  INPUT_UPPER = 3,    // "ABC"
  INPUT_LOWER = 4,    // "abc"
  INPUT_ENGLISH = 5   // "eng"
};

/* Skin style keys of the text entry and its mode panel. */
enum : unsigned long {
  STYLE_CANDIDATE_BAR_BMP = 65,
  STYLE_EDIT_LINE_BMP = 66,
  STYLE_TITLE_BAR_BMP = 67,
  STYLE_MODE_ICON_BMP = 68,
  STYLE_MODE_KEY_FIRST = 69  // button i: 69 + 2i normal, 70 + 2i active
};

/* Sent by the edit line when its maximum refused a text, or a part of it. */
enum : uint32_t { NM_EDIT_FULL = 0x41A };

/* The edited text and its caret (characters).  Keys: Left/Right move the
 * caret, Up goes to the start of the display line before it.  Notifies its
 * owner 0x419 after every insertion or deletion, and NM_EDIT_FULL when the
 * maximum kept out what was typed, or a part of it. */
class CInputEditLine : public CControl {
 public:
  void Describe(TWidgetTexts& out) override {
    out.kind = "edit";
    out.texts = {m_text};
  }
  CInputEditLine();
  ~CInputEditLine() override = default;

  int Paint(HDC hdc) override;
  /* 37 caret left, 39 caret right, 0x40E delete p1 characters before the
   * caret, 0x40F insert the text p2 points to. */
  int OnNotify(TNotifyMessage* msg) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;

  /* Inserts at the caret as much of text as the maximum leaves room for;
   * false when nothing went in (no room, or no text).  The text already
   * there is kept whole even when it is longer than the maximum. */
  bool Insert(const wchar_t* text);
  /* Removes up to n characters before the caret. */
  void Delete(int n);
  void SetText(const wchar_t* text);
  const std::wstring& GetText() const { return m_text; }
  int GetCaret() const { return m_nCaret; }
  void SetMaxLength(int max) { m_nMax = max; }
  int GetMaxLength() const { return m_nMax; }
  /* Display lines (of the characters that fit the width minus 6) needed to
   * reach the caret; the paint starts at line max(L - 3, 0). */
  int CaretLine() const;
  /* The same count for any line breaker: fit(text) is how many of text's
   * leading characters one display line holds. */
  static int LinesToCaret(const std::wstring& text, int caret, int (*fit)(const wchar_t* text, int width), int width);

 private:
  std::wstring m_text;
  int m_nCaret = 0;
  int m_nMax = -1;
};

/* One line of candidates in pages as wide as the control; Left/Right move
 * the current one, Return (key-up) notifies 0x415. */
class CCandidateList : public CControl {
 public:
  void Describe(TWidgetTexts& out) override {
    out.kind = "candidates";
    out.texts = m_items;
    out.current = m_nCurrent;
  }
  CCandidateList();
  ~CCandidateList() override = default;

  int Paint(HDC hdc) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;

  void Add(const wchar_t* text);
  void Clear();
  void Next();
  void Prev();
  void NextPage();
  void PrevPage();
  int GetCount() const { return static_cast<int>(m_items.size()); }
  int GetCurrent() const { return m_nCurrent; }
  int GetPageFirst() const { return m_nFirst; }
  const wchar_t* GetText(int index) const;

 private:
  std::vector<std::wstring> m_items;
  std::vector<int> m_pageStarts{0};
  int m_nCurrent = -1;
  int m_nFirst = 0;
};

/* The composition text over the candidate list; focusable only while the
 * list holds candidates.  Hands a chosen candidate to its adapter. */
class CCandidateBar : public CControl {
 public:
  void Describe(TWidgetTexts& out) override {
    out.kind = "candidate-bar";
    out.texts = {m_composition};
    out.children = {m_pList};
  }
  CCandidateBar();
  ~CCandidateBar() override;
  CCandidateBar(const CCandidateBar&) = delete;
  CCandidateBar& operator=(const CCandidateBar&) = delete;

  int Paint(HDC hdc) override;
  int OnNotify(TNotifyMessage* msg) override;
  int Create(CWidget* owner, const RECT& rect) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnFocus() override;
  void OnLostFocus() override;
  int IsStorFocus() override;

  /* Sets the composition (null: empty) and empties the candidates. */
  void SetComposition(const wchar_t* text);
  const std::wstring& GetComposition() const { return m_composition; }
  /* Appends a non-empty text; the first becomes the current candidate. */
  void AddCandidate(const wchar_t* text);
  /* Whole pages; moving on asks the adapter for more candidates as the
   * pages near the end of those held. */
  void NextPage();
  void PrevPage() { m_pList->PrevPage(); }
  void SetAdapter(CInputModeAdapter* adapter) { m_pAdapter = adapter; }
  CCandidateList* GetList() const { return m_pList; }
  /* A one-line message shown in the candidate row while it holds no
   * candidate (null: none). */
  void SetNotice(const wchar_t* text) { m_notice = text ? text : L""; }
  const std::wstring& GetNotice() const { return m_notice; }

 private:
  void LoadAhead();

  CCandidateList* m_pList;
  std::wstring m_composition;
  std::wstring m_notice;
  CInputModeAdapter* m_pAdapter = nullptr;  // borrowed
};

/* One key of the symbol grid: its character on its skin. */
class CSymbolKey : public IItem {
 public:
  void Describe(TWidgetTexts& out) override {
    out.kind = "key";
    out.texts = {std::wstring(1, m_ch)};
  }
  explicit CSymbolKey(wchar_t ch);
  ~CSymbolKey() override;
  int Paint(HDC hdc) override;
  wchar_t GetChar() const { return m_ch; }

 private:
  wchar_t m_ch;
};

/* 4 × 8 punctuation keys; Return notifies 0x40F (1, character), F3 (key-up)
 * 0x40F (0, 0). */
class CSymbolGrid : public CListCtrl {
 public:
  CSymbolGrid();
  int Create(CWidget* owner, const RECT& rect) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  int OnKeySelect() override;
  /* The symbols in grid order (the grid shows the first 32). */
  static const wchar_t kSymbols[34];
};

/* The 17 keys: page back/forward, caret left/right and delete on top; a
 * telephone keypad 1 2 3 / 4 5 6 / 7 8 9 / * 0 # below.  Keys delete, 0–9
 * go through the multi-tap step and reach the owner as 0x40D (character,
 * repeat flag); the others as 0x41B (0, command 0–3) or (1, 0) for *; # moves
 * to the next enabled mode and notifies 0x412. */
class CInputModePanel : public CContainerControl {
 public:
  enum { kButtons = 17, kTapWindowMs = 1000 };
  enum { KEY_DELETE = 10 };  // key numbers: 0–9 the digit keys, 10 delete

  CInputModePanel();
  ~CInputModePanel() override;
  CInputModePanel(const CInputModePanel&) = delete;
  CInputModePanel& operator=(const CInputModePanel&) = delete;

  int Create(CWidget* owner, const RECT& rect) override;
  int OnNotify(TNotifyMessage* msg) override;

  /* The multi-tap step for one key press, then the 0x40D notification. */
  void OnKey(int key);
  /* The character of a key in the current mode at the present tap count. */
  int KeyChar(int key);
  /* To the next (forward) or previous enabled mode; notifies 0x412. */
  void CycleMode(int forward);
  /* Forgets the last tap: the next key press is a first tap. */
  void ForgetTaps() {
    m_nLastKey = -1;
    m_nTapCount = 0;
  }

  int GetMode() const { return m_nMode; }
  void SetMode(int mode) { m_nMode = mode; }
  void SetEnable(int mode, int enable) {
    if (mode >= 0 && mode < 6) m_bEnable[mode] = enable;
  }
  int GetEnable(int mode) const { return mode >= 0 && mode < 6 ? m_bEnable[mode] : 0; }
  CButton* GetButton(int i) const { return i >= 0 && i < kButtons ? m_pButtons[i] : nullptr; }

 private:
  CButton* m_pButtons[kButtons];
  int m_nLastKey = -1;
  DWORD m_dwLastTime = 0;
  int m_nTapWindow = kTapWindowMs;
  int m_nTapCount = 0;
  int m_bEnable[6] = {1, 1, 1, 1, 1, 1};
  int m_nMode = 0;
};

class CTextInput : public CContainerControl {
 public:
  /* Builds the parts and registers the new object as the shared text entry. */
  CTextInput();
  ~CTextInput() override;
  // It owns its parts; nothing copies a text entry.
  CTextInput(const CTextInput&) = delete;
  CTextInput& operator=(const CTextInput&) = delete;

  int Paint(HDC hdc) override;
  int OnNotify(TNotifyMessage* msg) override;
  /* Lays the parts out in rect and builds the adapter of the panel's mode. */
  int Create(CWidget* owner, const RECT& rect) override;
  int MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) override;
  /* Shown and hidden, the entry ends its composition (see EndComposition). */
  void OnShow(unsigned long flags) override;
  void OnHide(unsigned long flags) override;

  /* Drops the composition, its candidates, the open symbol grid, the last
   * tap and the counter's sign, taking nothing into the line (the keys go
   * back to the panel from the candidates or the grid): what the edit line
   * shows is the text, and the next entry starts without them. */
  void EndComposition();
  /* Closes the shown entry as its back key does (its field takes the text);
   * nothing when no entry is shown.  For a window change under it. */
  static void LeaveShown();

  int SetText(const wchar_t* text);
  const std::wstring& GetText() const { return m_pEditLine->GetText(); }
  void SetMaxCount(int max);
  int GetMaxCount() const { return m_nMaxCount; }
  int SetTitle(const wchar_t* title);
  /* The process-wide fuzzy-pinyin flag, used by the next pinyin adapter. */
  static int SetFuzzy(int on);
  int SetEnable(EnumInput mode, int enable);
  int SetMethod(EnumInput mode);
  int GetMethod() const { return m_pPanel->GetMode(); }

  /* 1 while the counter shows that the maximum refused a key: its plate
   * turns amber for kFullSignMs after the refusal, until the text changes
   * or the entry is left. */
  int IsFullSignShown() const { return m_bFullSign; }
  enum { kFullSignMs = 800 };

  /* 1 when a text entry exists and its visible bit is set. */
  static int IsTextInputVisible();
  static CTextInput* m_pTextInput;

  CInputEditLine* GetEditLine() const { return m_pEditLine; }
  CCandidateBar* GetCandidateBar() const { return m_pCandidateBar; }
  CInputModePanel* GetModePanel() const { return m_pPanel; }
  CSymbolGrid* GetSymbolGrid() const { return m_pSymbolGrid; }
  CInputModeAdapter* GetAdapter() const { return m_pAdapter; }

 protected:
  int OnChangeInput(int repaint);
  /* 0 previous candidate page, 1 next page, 2 caret left, 3 caret right. */
  int OnControl(int command);
  int OnSymbolInput();

 private:
  CInputEditLine* m_pEditLine;
  CCandidateBar* m_pCandidateBar;
  CInputModePanel* m_pPanel;
  CSymbolGrid* m_pSymbolGrid;
  CInputModeAdapter* m_pAdapter = nullptr;
  HBITMAP m_hTitleBar = nullptr;
  HBITMAP m_hModeIcon = nullptr;
  void EndFullSign();

  std::wstring m_title;
  int m_nMaxCount = -1;
  int m_bFullSign = 0;
};

#endif  // GUI_TEXTINPUT_H
