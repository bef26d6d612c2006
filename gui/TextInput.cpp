/*
 * TextInput.cpp — see TextInput.h.
 *
 * Layout inside the text entry's rectangle R (screen pixels):
 *
 *   R.top       +-------------------------------------------+
 *               | icon | mode | title              |  n/max |  title line, 26 px
 *   R.top + 26  +-------------------------------------------+
 *               | edit line                                 |
 *   87          +-------------------------------------------+
 *               | composition                               |  candidate bar
 *   108         | cand  cand  cand ...                      |  its list
 *   129         +-------------------------------------------+
 *   R.bottom-191| <<  >>  <-  ->  del |                        mode panel
 *               |  1    2    3        |  (symbol grid over the keypad
 *               |  4    5    6        |   from R.bottom - 159 when shown)
 *               |  7    8    9        |
 *   R.bottom    |  *    0    #        |
 */
#include "TextInput.h"

#include <algorithm>
#include <cstdio>

#include "GuiDraw.h"
#include "ImeFacade.h"
#include "InputModeAdapter.h"
#include "UApplication.h"
#include "UTimer.h"
#include "platform/Kernel.h"

// A phone-style text entry built from an edit line, a candidate bar, a keypad panel and a symbol
// grid. Keypad presses climb as notifications to CTextInput, which hands them to the adapter of
// the current input mode; that adapter is given the bar and the line to work on. Grid symbols and
// plain desktop characters skip the adapter and go straight into the line. A mode change deletes
// the adapter and makes another, so a pointer to it must not be kept across one. The line reports
// changes and refused text back, which drives the counter in the title.
CTextInput* CTextInput::m_pTextInput = nullptr;

namespace {

int g_fuzzy = 0;

// The counter's sign of a refused key: its timer and colours.
constexpr uint32_t kFullSignTimer = 1;
constexpr COLORREF kFullPlate = RGB(255, 200, 61), kFullInk = RGB(27, 39, 51);

IUSkinStyler* Styler() {
  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  return frame ? frame->GetSkinStyler() : nullptr;
}

int LanguageID() {
  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  return frame ? frame->GetLanguageID() : 0;
}

HBITMAP StyleBitmap(CWidget* w, unsigned long key) {
  unsigned long v = 0;
  return w->GetStyle(key, v) ? reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(v)) : nullptr;
}

// The widget's font size for a measurement, the previous size restored after.
struct FontSize {
  // The member initializers run before this body, so w and h hold the saved size afterwards. The
  // size lasts as long as the object, which is why callers keep it as a named local.
  explicit FontSize(int size) {
    FT_GetFontSize(w, h);
    FT_SetFontSize(size, size);
  }
  ~FontSize() { FT_SetFontSize(w, h); }
  int w = 0, h = 0;
};

int TextWidth(const wchar_t* text) {
  RECT r;
  FT_GetTextRect(text, r);
  return r.right - r.left;
}

void FillSolid(HDC hdc, const RECT& r, COLORREF color) {
  HBRUSH b = CreateSolidBrush(color);
  FillRect(hdc, &r, b);
  DeleteObject(b);
}

// The mode shown beside the title, in the interface language (1: English).
const wchar_t* ModeLabel(int mode) {
  static const wchar_t* const kChinese[6] = {L"\u62FC", L"\u7B14", L"123", L"ABC", L"abc", L"eng"};
  static const wchar_t* const kEnglish[6] = {L"Py", L"Str", L"123", L"ABC", L"abc", L"eng"};
  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  // The mode indexes a table of six without a test, so callers must pass 0 to 5. With no main
  // frame the Chinese labels are used.
  return (frame && frame->GetLanguageID() == 1 ? kEnglish : kChinese)[mode];
}

}  // namespace

/* ---- CInputEditLine ------------------------------------------------------------ */

CInputEditLine::CInputEditLine() {
  SetStyle(STYLE_TEXT_FLAGS, 67);
  SetStyle(STYLE_TEXT_COLOR_ACTIVE, 0);
}

// Replaces everything and puts the caret at the end. Neither the maximum nor a change notification
// is involved here, unlike Insert.
void CInputEditLine::SetText(const wchar_t* text) {
  m_text = text ? text : L"";
  m_nCaret = static_cast<int>(m_text.size());
}

bool CInputEditLine::Insert(const wchar_t* text) {
  if (!text || !*text) return false;
  std::wstring add(text);
  // What the line holds is never cut: a text handed in longer than the
  // maximum (an imported name) stays whole and takes nothing more.  What
  // the maximum keeps out is told, so the entry can show it.
  bool refused = false;
  // A negative maximum means no limit. With a maximum of 10 and 8 characters held, room is 2: a
  // text of 3 loses its last character, the other 2 go in, and both notifications are sent.
  if (m_nMax >= 0) {
    const int room = m_nMax - static_cast<int>(m_text.size());
    if (room <= 0) {
      NotifyParent(NM_EDIT_FULL, 0, 0);
      return false;
    }
    refused = static_cast<int>(add.size()) > room;
    if (refused) add.resize(static_cast<size_t>(room));
  }
  m_text.insert(static_cast<size_t>(m_nCaret), add);
  m_nCaret += static_cast<int>(add.size());
  NotifyParent(NM_EDIT_CHANGED, 0, 0);
  // Must follow NM_EDIT_CHANGED: the entry takes down its full sign on a change, so the reverse
  // order would remove the sign just raised.
  if (refused) NotifyParent(NM_EDIT_FULL, 0, 0);
  return true;
}

// Deletes backwards from the caret. The count is held between 0 and the caret position, so asking
// for too many clears only what stands before the caret. The notification goes out even when
// nothing was removed.
void CInputEditLine::Delete(int n) {
  n = std::max(0, std::min(n, m_nCaret));
  m_text.erase(static_cast<size_t>(m_nCaret - n), static_cast<size_t>(n));
  m_nCaret -= n;
  NotifyParent(NM_EDIT_CHANGED, 0, 0);
}

int CInputEditLine::CaretLine() const {
  RECT r;
  GetRect(r);
  const int width = (r.right - r.left) - 6;
  unsigned long size = 17;
  GetStyle(STYLE_FONT_SIZE, size);
  FontSize scope(static_cast<int>(size));
  return LinesToCaret(m_text, m_nCaret, FT_GetVisableCount, width);
}

// Counts the display lines needed to reach the caret by asking fit how many characters each line
// takes. With 10 characters fitted as 4, 4 and 2, a caret at 9 gives 3 and a caret at 8 gives 2; a
// caret at 0 gives 0. A fit of 0 or less ends the count, as the walk could not advance.
int CInputEditLine::LinesToCaret(const std::wstring& text, int caret, int (*fit)(const wchar_t*, int), int width) {
  int p = 0, lines = 0;
  caret = std::min(caret, static_cast<int>(text.size()));
  while (p < caret) {
    const int k = fit(text.c_str() + p, width);
    if (k <= 0) break;
    p += k;
    ++lines;
  }
  return lines;
}

int CInputEditLine::Paint(HDC hdc) {
  DrawBackGround(hdc);
  std::wstring shown = m_text;
  // The caret is drawn as a real character put into a copy, so m_text stays clean of it. It takes
  // up width like any other, and its shape tells whether the line is active.
  shown.insert(static_cast<size_t>(m_nCaret), GetStateActive() ? L"|" : L"^");
  RECT r;
  GetRect(r);
  // Up to three lines to the caret give 0 here; with five lines the value is 2, so it follows the
  // caret down a long text.
  DrawMultiText(hdc, shown.c_str(), r, std::max(CaretLine() - 3, 0));
  return 1;
}

int CInputEditLine::OnNotify(TNotifyMessage* msg) {
  switch (msg->code) {
    // 37 and 39 are the values of VK_LEFT and VK_RIGHT. CTextInput::OnControl sends them for the
    // panel's two arrow keys.
    case 37:
      if (m_nCaret > 0) --m_nCaret;
      break;
    case 39:
      if (m_nCaret < static_cast<int>(m_text.size())) ++m_nCaret;
      break;
    case NM_EDIT_REQUEST:
      Delete(static_cast<int>(msg->p1));
      break;
    case NM_SYMBOL_CHOSEN:
      // Here p2 is a pointer to a terminated string. The symbol grid uses the same code with a
      // character value in p2, so its message must not be passed on to this line unchanged.
      Insert(reinterpret_cast<const wchar_t*>(msg->p2));
      break;
    default:
      return 0;
  }
  Invalidate(1);
  return 1;
}

int CInputEditLine::MessageDispatch(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_KEYDOWN) return 0;
  switch (wParam) {
    case VK_LEFT:
      if (m_nCaret > 0) --m_nCaret;
      break;
    case VK_RIGHT:
      if (m_nCaret < static_cast<int>(m_text.size())) ++m_nCaret;
      break;
    case VK_UP: {
      // To the start of the display line holding the character before the caret.
      RECT r;
      GetRect(r);
      unsigned long size = 17;
      GetStyle(STYLE_FONT_SIZE, size);
      FontSize scope(static_cast<int>(size));
      int p = 0;
      // The walk stops at the line whose end reaches the caret. With lines of 4 and the caret at
      // 8, p goes to 4 and stops, since 4 + 4 reaches 8. A second press then moves from 4 to 0, so
      // repeated presses climb line by line.
      while (p < m_nCaret) {
        const int k = FT_GetVisableCount(m_text.c_str() + p, (r.right - r.left) - 6);
        if (k <= 0 || p + k >= m_nCaret) break;
        p += k;
      }
      m_nCaret = p;
      break;
    }
    default:
      return 0;
  }
  Invalidate(1);
  return 1;
}

/* ---- CCandidateList ------------------------------------------------------------ */

CCandidateList::CCandidateList() { SetStyle(STYLE_TEXT_COLOR_ACTIVE, 0); }

// The text must not be null, which AddCandidate makes sure of. The first candidate added becomes
// the current one.
void CCandidateList::Add(const wchar_t* text) {
  m_items.emplace_back(text);
  if (m_nCurrent < 0) m_nCurrent = 0;
}

void CCandidateList::Clear() {
  m_items.clear();
  m_nCurrent = -1;
  m_nFirst = 0;
  // The list of page starts keeps at least the entry 0, because Next and NextPage read its last
  // element without testing for an empty list.
  m_pageStarts.assign(1, 0);
}

// The pointer leads into the stored string, so it is good only until Add or Clear changes the
// list. An index outside the list, such as the -1 of an empty one, gives null.
const wchar_t* CCandidateList::GetText(int index) const {
  return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].c_str() : nullptr;
}

void CCandidateList::Next() {
  if (m_nCurrent + 1 >= GetCount()) return;
  ++m_nCurrent;
  // The last page start is the one Paint found to follow the shown page. With starts 0 and 5,
  // stepping from 4 to 5 turns the page. The final candidate is exempt because Paint keeps it on
  // the page before even when it does not fit.
  if (m_nCurrent == m_pageStarts.back() && m_nCurrent != m_nFirst && m_nCurrent != GetCount() - 1) m_nFirst = m_nCurrent;
}

// The start of the page before the current one; the current page's start
// stays as that page's "next" entry.
static bool StepBackPage(std::vector<int>& starts, int& first) {
  auto at = std::find(starts.begin(), starts.end(), first);
  if (at == starts.end() || at == starts.begin()) return false;
  // Later starts are dropped so that the last entry is again the page after the new one. With
  // starts 0, 5, 11 and the page at 5, the list becomes 0, 5 and the page moves to 0. On the first
  // page nothing changes and the result is false.
  starts.erase(at + 1, starts.end());
  first = *(at - 1);
  return true;
}

void CCandidateList::Prev() {
  if (m_nCurrent <= 0) return;
  --m_nCurrent;
  // Stepping left off a page's first candidate lands on the last one of the page before, whereas
  // PrevPage goes to that page's first.
  if (m_nCurrent < m_nFirst) StepBackPage(m_pageStarts, m_nFirst);
}

void CCandidateList::NextPage() {
  const int next = m_pageStarts.back();
  // The last start equals the current page when Paint has found nothing beyond it. Pages are known
  // only once painted, so two calls without a paint between them advance one page at most.
  if (next == m_nFirst || next == GetCount() - 1 || next >= GetCount()) return;
  m_nFirst = m_nCurrent = next;
}

void CCandidateList::PrevPage() {
  if (StepBackPage(m_pageStarts, m_nFirst)) m_nCurrent = m_nFirst;
}

// Besides drawing, this works out where the next page begins, since only the measured widths tell
// how many candidates fit. Next and NextPage depend on the start recorded here.
int CCandidateList::Paint(HDC hdc) {
  DrawBackGround(hdc);
  RECT r;
  GetRect(r);
  unsigned long size = 17;
  GetStyle(STYLE_FONT_SIZE, size);
  FontSize scope(static_cast<int>(size));
  const int height = FT_GetTextHeight();
  int x = r.left + 3;
  for (int i = m_nFirst; i < GetCount(); ++i) {
    const wchar_t* text = m_items[static_cast<size_t>(i)].c_str();
    const int w = TextWidth(text);
    // A page's first candidate is drawn however wide it is, so no page is empty, and the very last
    // one is never left alone on a page. In a row from 0 to 240 with candidates 40 wide, x runs 3,
    // 53, 103, 153, 203; the fifth would end at 243, past 237, so index 4 starts the next page.
    if (x + w > r.right - 3 && i != m_nFirst && i != GetCount() - 1) {
      // Repainting the same page meets the same start again, and the test keeps it from being
      // entered twice.
      if (m_pageStarts.back() != i) m_pageStarts.push_back(i);
      break;
    }
    const RECT cell = {x, r.top, x + w, r.top + std::max<int>(height, r.bottom - r.top)};
    const bool current = i == m_nCurrent && GetStateActive();
    if (current) {
      // The box reaches 5 pixels past the text on both sides but is kept within 0 to 240. Filling
      // it black and then amber one pixel further in leaves a thin black frame.
      const RECT box = {std::max<int>(cell.left - 5, 0), cell.top - 3, std::min<int>(cell.right + 5, 240), cell.bottom + 1};
      FillSolid(hdc, box, RGB(0, 0, 0));
      FillSolid(hdc, RECT{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, RGB(255, 200, 61));
      SetStyle(STYLE_TEXT_COLOR_ACTIVE, 255);
    }
    DrawNormalText(hdc, text, cell);
    // The active text colour belongs to the whole list, so it goes back to 0 before the next
    // candidate is drawn.
    if (current) SetStyle(STYLE_TEXT_COLOR_ACTIVE, 0);
    x += w + 10;
  }
  return 1;
}

int CCandidateList::MessageDispatch(UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_KEYDOWN && wParam == VK_LEFT) {
    Prev();
    return 1;
  }
  if (message == WM_KEYDOWN && wParam == VK_RIGHT) {
    Next();
    return 1;
  }
  // Choosing happens when Return is released, and only with candidates present. The owner then
  // asks the list for the current index, as the message carries none.
  if (message == WM_KEYUP && wParam == VK_RETURN && GetCount() > 0) {
    NotifyParent(NM_ITEM_CHOSEN, 0, 0);
    return 1;
  }
  return 0;
}

/* ---- CCandidateBar ------------------------------------------------------------- */

CCandidateBar::CCandidateBar() : m_pList(new CCandidateList()) {
  SetStyle(STYLE_TEXT_FLAGS, 3);
  SetStyle(STYLE_TEXT_COLOR_ACTIVE, 0);
  SetStyle(STYLE_FONT_SIZE, 17);
}

CCandidateBar::~CCandidateBar() { delete m_pList; }

int CCandidateBar::Create(CWidget* owner, const RECT& rect) {
  CControl::Create(owner, rect);
  ReSetRect(rect);
  const RECT list = {rect.left, rect.top + 21, rect.right, rect.bottom};
  m_pList->Create(this, list);
  m_pList->ReSetRect(list);
  m_pList->SetStyle(STYLE_NO_BACKGROUND, 1);
  return 1;
}

int CCandidateBar::Paint(HDC hdc) {
  DrawBackGround(hdc);
  RECT r;
  GetRect(r);
  DrawNormalText(hdc, m_composition.c_str(), RECT{r.left + 3, r.top, r.right - 3, r.top + 21});
  // The notice takes the list's place and gives way as soon as there is a candidate.
  if (m_pList->GetCount() == 0 && !m_notice.empty())
    DrawNormalText(hdc, m_notice.c_str(), RECT{r.left + 3, r.top + 21, r.right - 3, r.bottom});
  m_pList->Paint(hdc);
  return 1;
}

// Candidates held beyond the current page's first (or the current one)
// before more are fetched: more than a page of the narrowest candidates, so
// the page after the current one is always whole.
static const int kCandidatesAhead = 30;

void CCandidateBar::LoadAhead() {
  // Measures from whichever is further on. With 40 candidates, a page starting at 12 and the
  // current one at 15, 25 remain, which is under 30, so more are fetched.
  const int reached = std::max(m_pList->GetPageFirst(), m_pList->GetCurrent());
  if (m_pAdapter && m_pAdapter->HasMoreCandidates() && m_pList->GetCount() - reached < kCandidatesAhead)
    m_pAdapter->MoreCandidates();
}

void CCandidateBar::NextPage() {
  // The page turns first, so that LoadAhead counts from the new position.
  m_pList->NextPage();
  LoadAhead();
}

int CCandidateBar::OnNotify(TNotifyMessage* msg) {
  if (msg->code != NM_ITEM_CHOSEN || !m_pAdapter) return 0;
  const int index = m_pList->GetCurrent();
  return m_pAdapter->OnCandidate(index, m_pList->GetText(index));
}

// The list handles the key before the bar looks at it, so LoadAhead sees the moved position. Only
// a step to the right can use up the reserve, hence no fetch on the left key.
int CCandidateBar::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  const int r = m_pList->MessageDispatch(message, wParam, lParam);
  if (message == WM_KEYDOWN && wParam == VK_RIGHT) LoadAhead();
  if (message == WM_KEYDOWN && (wParam == VK_LEFT || wParam == VK_RIGHT)) {
    Invalidate(1);
    return 1;
  }
  return r;
}

void CCandidateBar::OnFocus() {
  CControl::OnFocus();
  m_pList->OnFocus();
}

void CCandidateBar::OnLostFocus() {
  CControl::OnLostFocus();
  m_pList->OnLostFocus();
}

// Without candidates there is nothing to pick, so the bar then refuses the focus.
int CCandidateBar::IsStorFocus() { return m_pList->GetCount() > 0 && GetState(WS_STATE_FOCUSABLE) ? 1 : 0; }

// Setting the composition also empties the candidates, so it has to come before the AddCandidate
// calls that belong to it. Null clears both.
void CCandidateBar::SetComposition(const wchar_t* text) {
  m_composition = text ? text : L"";
  m_pList->Clear();
}

void CCandidateBar::AddCandidate(const wchar_t* text) {
  if (text && *text) m_pList->Add(text);
}

/* ---- CSymbolKey / CSymbolGrid -------------------------------------------------- */

CSymbolKey::CSymbolKey(wchar_t ch) : m_ch(ch) {
  SetStyle(STYLE_TEXT_COLOR, 0xFFFFFF);
  SetStyle(STYLE_TEXT_COLOR_ACTIVE, 0);
  if (IUSkinStyler* s = Styler()) s->ApplySymbolKeySkin(this);
}

CSymbolKey::~CSymbolKey() {
  if (IUSkinStyler* s = Styler()) s->ReleaseSymbolKeySkin();
}

int CSymbolKey::Paint(HDC hdc) {
  DrawBackGround(hdc);
  const wchar_t text[2] = {m_ch, 0};
  RECT r;
  GetRect(r);
  DrawNormalText(hdc, text, r);
  return 1;
}

// The grid makes keys for the first 32 entries, eight to a row. OnKeySelect accepts an index up to
// 33, so the table must keep all 34.
const wchar_t CSymbolGrid::kSymbols[34] = {0x2E, 0x2C, 0x3F, 0x21, 0x27, 0x22, 0x28, 0x29, 0x40, 0x5C, 0x2F, 0x3A,
                                           0x2D, 0x3B, 0x2B, 0x2D, 0x2A, 0x3D, 0x25, 0x26, 0x3C, 0x3E, 0x24, 0xFFE5,
                                           0x7B, 0x7D, 0x5B, 0x5D, 0x7E, 0x7C, 0x20, 0x20, 0x20, 0x20};

CSymbolGrid::CSymbolGrid() {
  SetLayout(4, 8);
  SetLoopState(1);
}

int CSymbolGrid::Create(CWidget* owner, const RECT& rect) {
  CControl::Create(owner, rect);
  ReSetRect(rect);
  RemoveAll();
  const int w = (rect.right - rect.left) / 8, h = (rect.bottom - rect.top) / 4;
  for (int i = 0; i < 32; ++i) {
    CSymbolKey* key = new CSymbolKey(kSymbols[i]);
    // Column is i % 8 and row is i / 8, so key 10 sits in column 2 of row 1, both counted from 0.
    // The cell sizes are whole pixels, and what the division leaves over stays free at the right
    // and bottom.
    const RECT cell = {rect.left + (i % 8) * w, rect.top + (i / 8) * h, rect.left + (i % 8 + 1) * w,
                       rect.top + (i / 8 + 1) * h};
    key->Create(this, cell);
    key->ReSetRect(cell);
    AddItem(key);
  }
  SetCurIndex(0);
  return 1;
}

int CSymbolGrid::OnKeySelect() {
  const int i = GetCurIndex();
  // A first parameter of 1 says that the second holds a character. F3 sends 0 there, which closes
  // the grid without typing.
  if (i >= 0 && i < 34) NotifyParent(NM_SYMBOL_CHOSEN, 1, static_cast<uintptr_t>(kSymbols[i]));
  return 1;
}

int CSymbolGrid::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYUP && wParam == VK_F3) {
    NotifyParent(NM_SYMBOL_CHOSEN, 0, 0);
    return 1;
  }
  return CListCtrl::MessageDispatch(message, wParam, lParam);
}

/* ---- CInputModePanel ----------------------------------------------------------- */

CInputModePanel::CInputModePanel() {
  for (CButton*& b : m_pButtons) b = new CButton();
  if (LanguageID() == 1) m_nMode = INPUT_ENGLISH;
}

CInputModePanel::~CInputModePanel() {
  // The panel owns its buttons, so they leave the container before they are deleted.
  RemoveAll();
  for (CButton* b : m_pButtons) delete b;
}

int CInputModePanel::Create(CWidget* owner, const RECT& p) {
  CControl::Create(owner, p);
  ReSetRect(p);
  RemoveAll();
  // The last three keys: symbols, space, input mode, named in the interface
  // language (1: English).
  static const wchar_t* const kTitles[kButtons] = {L"<<",    L">>",    L"<",    L">",     L"Del",  L"1",
                                                   L"2 abc", L"3 def", L"4 ghi", L"5 jkl", L"6 mno", L"7 pqrs",
                                                   L"8 tuv", L"9 wxyz", L"* \u7B26", L"0 \u7A7A", L"# \u6A21"};
  static const wchar_t* const kEnglishLast[3] = {L"* Sym", L"0 Spc", L"# Mode"};
  IUMainFrame* frame = GetApplication() ? GetMainFrame() : nullptr;
  const bool english = frame && frame->GetLanguageID() == 1;
  const int width = p.right - p.left;
  for (int i = 0; i < kButtons; ++i) {
    CButton* b = m_pButtons[i];
    RECT r;
    if (i < 5) {
      // Multiplying before dividing makes neighbours share an edge and spreads the remainder. At a
      // width of 176 the five edges after the left one are 35, 70, 105, 140 and 176.
      r = {p.left + i * width / 5, p.top, p.left + (i + 1) * width / 5, p.top + 32};
      b->SetTabOrder(0, i);
    } else {
      const int k = i - 5, row = k / 3, column = k % 3;
      // The keypad lies below the 32-pixel strip in rows of 40. Index 9 gives k = 4, so row 1 and
      // column 1: its top is 72 below the panel's.
      r = {p.left + column * width / 3, p.top + 32 + row * 40, p.left + (column + 1) * width / 3, p.top + 72 + row * 40};
      // Doubling the column spreads the three keys over positions 0, 2 and 4, in line with the
      // strip's five positions 0 to 4.
      b->SetTabOrder(row + 1, 2 * column);
    }
    b->Create(this, r);
    b->ReSetRect(r);
    // The two faces of a key have neighbouring style keys: key 3 uses offsets 6 and 7.
    HBITMAP normal = StyleBitmap(this, STYLE_MODE_KEY_FIRST + 2 * i);
    HBITMAP active = StyleBitmap(this, STYLE_MODE_KEY_FIRST + 2 * i + 1);
    if (normal) {
      // The key face fills the key: its caption is drawn over it, and the
      // faces come in several sizes.
      b->SetBackBMP(normal, active);
      b->SetStyle(STYLE_BACK_PLACEMENT, 136);
    } else {
      b->SetStyle(STYLE_FILL_COLOR, 0xE0E0E0);
      b->SetStyle(STYLE_FRAME, 1);
    }
    b->SetTitle(english && i >= kButtons - 3 ? kEnglishLast[i - (kButtons - 3)] : kTitles[i]);
    b->SetStyle(STYLE_FONT_SIZE, 14);
    AddControl(b);
  }
  SetbFocusOut(1, FOCUS_OUT_UP);
  GetContainer()->EndUpdateControls();
  SetActiveControl(m_pButtons[9], 0);  // key 5, the keypad's middle
  return 1;
}

int CInputModePanel::OnNotify(TNotifyMessage* msg) {
  if (msg->code != NM_BUTTON_PRESSED) return 0;
  // The key is found by its distance from the first button's widget ID, so the buttons need
  // consecutive IDs in array order. Indexes 0 to 3 go up as commands, 5 to 13 are the digits 1 to
  // 9 (index 9 is key 5), and 15 is key 0.
  const int index = static_cast<int>(msg->sender) - static_cast<int>(m_pButtons[0]->GetWidgetID());
  if (index < 0 || index >= kButtons) return 0;
  if (index <= 3) return NotifyParent(NM_MODE_KEY, 0, static_cast<uintptr_t>(index));
  if (index == 4) {
    OnKey(KEY_DELETE);
  } else if (index <= 13) {
    OnKey(index - 4);
  } else if (index == 14) {
    return NotifyParent(NM_MODE_KEY, 1, 0);
  } else if (index == 15) {
    OnKey(0);
  } else {
    CycleMode(1);
  }
  return 1;
}

void CInputModePanel::OnKey(int key) {
  const DWORD now = GetTickCount();
  int repeat = 0;
  // The window runs from the previous press, not from the first of a series. The unsigned
  // subtraction stays right when the tick counter wraps to 0.
  if (key == m_nLastKey && now - m_dwLastTime < static_cast<DWORD>(m_nTapWindow)) {
    ++m_nTapCount;
    repeat = 1;
  } else {
    m_nTapCount = 0;
  }
  m_nLastKey = key;
  m_dwLastTime = now;
  // The tap count must be settled before this call, which reads it and may wrap it. In a letter
  // mode, key 2 pressed four times in quick succession sends a, b, c and a again, the first with
  // repeat 0 and the others with 1.
  const int ch = KeyChar(key);
  // Only a letter key's character depends on the taps; a stroke or digit
  // pressed twice quickly is two strokes or digits.
  const bool letters = m_nMode == INPUT_PINYIN || m_nMode == INPUT_UPPER || m_nMode == INPUT_LOWER ||
                       m_nMode == INPUT_ENGLISH;
  if (!letters) repeat = 0;
  NotifyParent(NM_BUTTON_PRESSED, static_cast<uintptr_t>(ch), static_cast<uintptr_t>(repeat));
}

int CInputModePanel::KeyChar(int key) {
  // 8 is the backspace code, the same that the desktop Backspace sends to the adapter.
  if (key == KEY_DELETE) return 8;
  if (key < 0 || key > 9) return 0;
  switch (m_nMode) {
    case INPUT_STROKE: {
      static const char kStroke[10] = {' ', '1', '2', '3', '4', '5', '?', 0, 0, 0};
      return kStroke[key];
    }
    case INPUT_DIGITS:
      return '0' + key;
    default: {
      static const char* const kLetters[10] = {" ", "", "abc", "def", "ghi", "jkl", "mno", "pqrs", "tuv", "wxyz"};
      const int n = static_cast<int>(std::char_traits<char>::length(kLetters[key]));
      // Key 1 has no letters and yields 0. The test also guards the remainder below against a
      // division by zero.
      if (n == 0) return 0;
      if (key == 0) return ' ';
      // The wrapped count is stored back, so the following tap continues from it.
      if (m_nTapCount >= n) m_nTapCount %= n;
      return kLetters[key][m_nTapCount];
    }
  }
}

void CInputModePanel::CycleMode(int forward) {
  const bool english = LanguageID() == 1;
  if (english) {
    m_bEnable[INPUT_ENGLISH] = 1;
    m_bEnable[INPUT_PINYIN] = 0;
    m_bEnable[INPUT_STROKE] = 0;
  }
  if (m_nMode < 0 || m_nMode > 5) {
    m_nMode = english ? INPUT_ENGLISH : INPUT_PINYIN;
  } else {
    const int start = m_nMode;
    int m = start;
    do {
      // Adding 5 modulo 6 is one step back, so 0 goes to 5. The search passes over disabled modes
      // and ends at its starting point if no other is enabled. The notification is sent even then,
      // and the adapter is rebuilt.
      m = forward ? (m + 1) % 6 : (m + 5) % 6;
    } while (m != start && !m_bEnable[m]);
    m_nMode = m;
  }
  NotifyParent(NM_INPUT_MODE, 0, 0);
}

/* ---- CTextInput ---------------------------------------------------------------- */

CTextInput::CTextInput()
    : m_pEditLine(new CInputEditLine()),
      m_pCandidateBar(new CCandidateBar()),
      m_pPanel(new CInputModePanel()),
      m_pSymbolGrid(new CSymbolGrid()) {
  if (IUSkinStyler* s = Styler()) {
    // The skins go on first because the bitmaps below are read from this widget's styles.
    s->ApplyModePanelSkin(m_pPanel);
    s->ApplyTextInputSkin(this);
  }
  if (HBITMAP b = StyleBitmap(this, STYLE_EDIT_LINE_BMP)) m_pEditLine->SetBackBMP(b, b);
  if (HBITMAP b = StyleBitmap(this, STYLE_CANDIDATE_BAR_BMP)) m_pCandidateBar->SetBackBMP(b, b);
  m_hTitleBar = StyleBitmap(this, STYLE_TITLE_BAR_BMP);
  m_hModeIcon = StyleBitmap(this, STYLE_MODE_ICON_BMP);
  SetStyle(STYLE_NO_BACKGROUND, 1);
  SetStyle(STYLE_TEXT_COLOR, 0xFFFFFF);
  m_pTextInput = this;
}

CTextInput::~CTextInput() {
  RemoveAll();
  // The adapter goes before the line and the bar it was given, so it never outlives them.
  delete m_pAdapter;
  delete m_pEditLine;
  delete m_pCandidateBar;
  if (IUSkinStyler* s = Styler()) {
    s->ReleaseModePanelSkin();
    s->ReleaseTextInputSkin();
  }
  delete m_pPanel;
  delete m_pSymbolGrid;
  if (m_pTextInput == this) m_pTextInput = nullptr;
}

int CTextInput::IsTextInputVisible() {
  return m_pTextInput && m_pTextInput->GetState(WS_STATE_VISIBLE) ? 1 : 0;
}

int CTextInput::Create(CWidget* owner, const RECT& rect) {
  CControl::Create(owner, rect);
  ReSetRect(rect);
  RemoveAll();
  // The edit line's lower edge and the candidate bar stand at fixed screen heights, while the
  // panel and the grid are measured from the bottom. The grid starts 32 pixels below the panel's
  // top, which leaves the strip of command keys uncovered.
  const RECT edit = {rect.left, rect.top + 26, rect.right, 87};
  const RECT bar = {rect.left, 87, rect.right, 129};
  const RECT panel = {rect.left, rect.bottom - 191, rect.right, rect.bottom};
  const RECT grid = {rect.left, rect.bottom - 159, rect.right, rect.bottom + 3};
  m_pEditLine->Create(this, edit);
  m_pEditLine->ReSetRect(edit);
  m_pEditLine->SetTabOrder(0, 0);
  m_pEditLine->SetMaxLength(m_nMaxCount);
  m_pCandidateBar->Create(this, bar);
  m_pCandidateBar->SetTabOrder(1, 0);
  m_pPanel->Create(this, panel);
  m_pPanel->SetTabOrder(2, 0);
  m_pSymbolGrid->Create(this, grid);
  m_pSymbolGrid->SetTabOrder(3, 0);
  m_pSymbolGrid->SetStateVisable(0);
  AddControl(m_pEditLine);
  AddControl(m_pCandidateBar);
  AddControl(m_pPanel);
  AddControl(m_pSymbolGrid);
  GetContainer()->EndUpdateControls();
  SetActiveControl(m_pPanel, 0);
  // Makes the first adapter. Until then m_pAdapter may be null, which is why the handlers test it.
  // No repaint is asked for here.
  OnChangeInput(0);
  return 1;
}

int CTextInput::Paint(HDC hdc) {
  if (!GetStateVisable()) return 1;
  RECT r;
  GetRect(r);
  if (m_hTitleBar) SafeAlphaBlend(m_hTitleBar, hdc, r.left, r.top, r.right - r.left, 26, 17);
  else FillSolid(hdc, RECT{r.left, r.top, r.right, r.top + 26}, RGB(40, 70, 120));
  if (m_hModeIcon) SafeAlphaBlend(m_hModeIcon, hdc, r.left, r.top, 30, 26, 34);
  const int mode = GetMethod();
  // The range test protects the label table, which has six entries.
  if (mode >= 0 && mode < 6) DrawNormalText(hdc, ModeLabel(mode), RECT{r.left + 30, r.top, r.left + 70, r.top + 26});
  DrawNormalText(hdc, m_title.c_str(), RECT{r.left + 70, r.top, r.right - 80, r.top + 26});
  wchar_t count[32];
  if (m_nMaxCount >= 0)
    std::swprintf(count, 32, L"%d/%d", static_cast<int>(GetText().size()), m_nMaxCount);
  else
    std::swprintf(count, 32, L"%d", static_cast<int>(GetText().size()));
  const RECT counter = {r.right - 80, r.top, r.right - 5, r.top + 26};
  if (m_bFullSign) {
    // A key the maximum refused: the counter on an amber plate, dark.
    FillSolid(hdc, RECT{counter.left + 6, counter.top + 3, counter.right, counter.bottom - 3}, kFullPlate);
    // The widget's own text colour is borrowed for the counter and put back, as the title is drawn
    // with the same style.
    const unsigned long was = SetStyle(STYLE_TEXT_COLOR, kFullInk);
    DrawNormalText(hdc, count, counter);
    SetStyle(STYLE_TEXT_COLOR, was);
  } else {
    DrawNormalText(hdc, count, counter);
  }
  return CContainerControl::Paint(hdc);
}

int CTextInput::OnNotify(TNotifyMessage* msg) {
  switch (msg->code) {
    case NM_BUTTON_PRESSED:
      return m_pAdapter ? m_pAdapter->OnKey(static_cast<int>(msg->p1), static_cast<int>(msg->p2)) : 0;
    case NM_SYMBOL_CHOSEN:
      // Only the grid's message is meant here; its p2 is a character value, which is made into a
      // string for Insert. With p1 at 0 nothing is typed, but the grid still closes and the keys
      // return to the panel.
      if (msg->sender != m_pSymbolGrid->GetWidgetID()) return 0;
      if (msg->p1 != 0) {
        const wchar_t text[2] = {static_cast<wchar_t>(msg->p2), 0};
        m_pEditLine->Insert(text);
      }
      SetActiveControl(m_pPanel, 0);
      m_pSymbolGrid->SetStateVisable(0);
      Invalidate(1);
      return 0;
    case NM_INPUT_MODE:
      // The new adapter is in place before the bar is cleared. What the bar showed belonged to the
      // mode just left.
      OnChangeInput(1);
      m_pCandidateBar->SetComposition(nullptr);
      m_pCandidateBar->Invalidate(1);
      return 1;
    case NM_EDIT_CHANGED:
      // A change means the line took something or gave something up, so the sign of a refused key
      // no longer applies.
      EndFullSign();
      Invalidate(1);
      return 0;
    case NM_EDIT_FULL:
      // Each refusal shows the sign for its whole time again.
      m_bFullSign = 1;
      CTimer::StopTimer(GetWidgetID(), kFullSignTimer);
      CTimer::StartTimer(this, kFullSignTimer, kFullSignMs, 1);
      Invalidate(1);
      return 1;
    case NM_TIMER:
      if (msg->p1 != kFullSignTimer) return 0;
      EndFullSign();
      Invalidate(1);
      return 1;
    case NM_MODE_KEY:
      if (msg->p1 == 0) OnControl(static_cast<int>(msg->p2));
      else OnSymbolInput();
      return 1;
    default:
      return 0;
  }
}

namespace {

bool IsTypingKey(WPARAM key) {
  // Virtual key codes of letters and digits equal their upper-case ASCII codes, so they can be
  // compared and inserted as characters.
  return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || key == VK_SPACE || key == VK_BACK;
}

/* A key of the desktop keyboard typed straight into the entry: letters go
 * to the active mode (pinyin composition, English words, letters with the
 * mode's case turned by Shift), digits into the line, Space picks the
 * current candidate of a composition or types a space, Backspace takes a
 * composition letter back or deletes. */
void TypeDesktopKey(CTextInput& entry, WPARAM key) {
  CInputModeAdapter* adapter = entry.GetAdapter();
  CInputEditLine* line = entry.GetEditLine();
  CCandidateBar* bar = entry.GetCandidateBar();
  if (!adapter || !line) return;
  const int mode = entry.GetMethod();
  const bool composing = bar && !bar->GetComposition().empty();
  const bool letter = key >= 'A' && key <= 'Z';
  const bool digit = key >= '0' && key <= '9';
  auto insert = [&](wchar_t ch) {
    const wchar_t text[2] = {ch, 0};
    line->Insert(text);
    line->Invalidate(1);
  };
  if (key == VK_BACK) {
    adapter->OnKey(8, 0);
  } else if (key == VK_SPACE) {
    CCandidateList* list = bar ? bar->GetList() : nullptr;
    if (composing && list && list->GetCount() > 0) {
      // A list without a current candidate reports -1, and the first one is taken then.
      const int index = list->GetCurrent() >= 0 ? list->GetCurrent() : 0;
      adapter->OnCandidate(index, list->GetText(index));
    } else if (!composing) {
      insert(L' ');
    }
  } else if (mode == INPUT_STROKE) {
    // Only 1 to 5 are strokes, sent with the same character codes as KeyChar gives. Other digits
    // and letters are ignored in this mode.
    if (key >= '1' && key <= '5') adapter->OnKey(static_cast<int>(key), 0);
  } else if (digit) {
    // A digit typed during a composition is dropped.
    if (!composing) insert(static_cast<wchar_t>(key));
  } else if (letter && (mode == INPUT_UPPER || mode == INPUT_LOWER)) {
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    // Shift reverses the mode's case: upper mode with Shift gives lower case, lower mode with
    // Shift gives upper. Adding 32 turns A (65) into a (97).
    const bool upper = (mode == INPUT_UPPER) != shift;
    insert(static_cast<wchar_t>(upper ? key : key + 32));
  } else if (letter && (mode == INPUT_PINYIN || mode == INPUT_ENGLISH)) {
    // The repeat flag is always 0, as each desktop key stands for one letter and needs no tapping.
    adapter->OnKey(static_cast<int>(key + 32), 0);
  }
  if (bar) bar->Invalidate(1);
  entry.Invalidate(1);
}

}  // namespace

int CTextInput::MessageDispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  // The release is swallowed along with the press, so the controls below never see half of a
  // keystroke. F1 cycles forward and F2 backward.
  if ((message == WM_KEYDOWN || message == WM_KEYUP) && (wParam == VK_F1 || wParam == VK_F2)) {
    if (message == WM_KEYDOWN) m_pPanel->CycleMode(wParam == VK_F1);
    return 1;
  }
  // The desktop keyboard types beside the keypad panel (not while the
  // symbol grid is open, whose keys are its own).
  if ((message == WM_KEYDOWN || message == WM_KEYUP) && IsTypingKey(wParam) && !m_pSymbolGrid->GetStateVisable()) {
    if (message == WM_KEYDOWN) TypeDesktopKey(*this, wParam);
    return 1;
  }
  return CContainerControl::MessageDispatch(message, wParam, lParam);
}

void CTextInput::OnShow(unsigned long flags) {
  CContainerControl::OnShow(flags);
  // Whatever an earlier showing left behind is cleared, so the entry opens without a composition
  // or an open grid.
  EndComposition();
}

void CTextInput::OnHide(unsigned long) { EndComposition(); }

void CTextInput::EndFullSign() {
  if (!m_bFullSign) return;
  m_bFullSign = 0;
  CTimer::StopTimer(GetWidgetID(), kFullSignTimer);
}

void CTextInput::EndComposition() {
  if (m_pAdapter)
    m_pAdapter->EndComposition();
  else
    m_pCandidateBar->SetComposition(nullptr);
  // Without this, the first key after reopening could count as another tap of the last one.
  m_pPanel->ForgetTaps();
  m_pSymbolGrid->SetStateVisable(0);
  EndFullSign();
  // The candidates and the grid are gone: their keys go back to the panel.
  const CControl* active = GetContainer()->GetActiveControl();
  if (active == m_pCandidateBar || active == m_pSymbolGrid) SetActiveControl(m_pPanel, 0);
}

void CTextInput::LeaveShown() {
  CTextInput* entry = m_pTextInput;
  if (!entry || !entry->GetState(WS_STATE_VISIBLE)) return;
  // An entry owned by a link button is closed through that button. Any other owner, or none, makes
  // the cast give null, and the entry is hidden here with OnHide called by hand to end the
  // composition.
  if (auto* field = dynamic_cast<CLinkButton*>(entry->GetOwner())) {
    field->HideInputWnd();
    return;
  }
  entry->SetStateVisable(0);
  entry->OnHide(0);
}

int CTextInput::SetText(const wchar_t* text) {
  m_pEditLine->SetText(text);
  return 1;
}

// The limit is held twice, here for the counter and in the line for refusing text, so both must
// change together. A negative value removes the limit and the counter shows the length alone.
void CTextInput::SetMaxCount(int max) {
  m_nMaxCount = max;
  m_pEditLine->SetMaxLength(max);
}

int CTextInput::SetTitle(const wchar_t* title) {
  m_title = title ? title : L"";
  return 1;
}

int CTextInput::SetFuzzy(int on) {
  // One setting shared by all entries. It is read when an adapter is made, so the running adapter
  // keeps the old value until the next mode change.
  g_fuzzy = on;
  return 1;
}

int CTextInput::SetEnable(EnumInput mode, int enable) {
  // The mode in use stays even if it is the one disabled; the flag matters when CycleMode looks
  // for the next.
  m_pPanel->SetEnable(mode, enable);
  return 1;
}

int CTextInput::SetMethod(EnumInput mode) {
  if (!m_pPanel) return 0;
  m_pPanel->SetMode(mode);
  // Sent in the panel's name, so a mode set from code takes the same path as one chosen by key:
  // new adapter, then a cleared bar.
  m_pPanel->NotifyParent(NM_INPUT_MODE, 0, 0);
  return 1;
}

int CTextInput::OnChangeInput(int repaint) {
  delete m_pAdapter;
  m_pAdapter = CInputModeAdapter::Create(m_pPanel->GetMode(), m_pCandidateBar, m_pEditLine, g_fuzzy);
  if (repaint) Invalidate(1);
  return 1;
}

int CTextInput::OnControl(int command) {
  switch (command) {
    case 0:
      m_pCandidateBar->PrevPage();
      m_pCandidateBar->Invalidate(1);
      break;
    case 1:
      m_pCandidateBar->NextPage();
      m_pCandidateBar->Invalidate(1);
      break;
    case 2:
    case 3: {
      // The arrow commands move only the caret, through the line's own handler. The text does not
      // change, so a full sign stays up.
      TNotifyMessage msg = {command == 2 ? 37u : 39u, GetWidgetID(), 0, 0};
      m_pEditLine->OnNotify(&msg);
      break;
    }
    default:
      break;
  }
  return 1;
}

int CTextInput::OnSymbolInput() {
  // From here on typing keys are left to the grid, since MessageDispatch checks its visibility.
  m_pSymbolGrid->SetStateVisable(1);
  SetActiveControl(m_pSymbolGrid, 0);
  m_pSymbolGrid->Invalidate(1);
  return 1;
}
