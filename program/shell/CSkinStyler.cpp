/*
 * CSkinStyler.cpp — see CSkinStyler.h.
 */
#include "CSkinStyler.h"

#include <cstdint>

#include "CReskeeper.h"
#include "Messagebox.h"

namespace {

using Entry = CSkinStyler::Entry;
using Table = CSkinStyler::Table;

// Gives controls their bitmaps from tables that pair a style key with a bitmap id. Of wraps a
// fixed array with its length, Apply requests each bitmap of a table and sets it on the widget,
// and Drop gives the same ids back to the resource keeper. The public methods only choose the
// table, so an Apply and its Release cannot drift apart. The message box gets captions as well as
// bitmaps.
template <size_t N>
constexpr Table Of(const Entry (&e)[N]) {
  return Table{e, N};
}

// Style key -> bitmap id, per control kind.
const Entry kTextInput[] = {{65, 571}, {66, 572}, {67, 119}, {68, 609}};
const Entry kModePanel[] = {
    {69, 178}, {70, 179}, {71, 148}, {72, 149}, {73, 174}, {74, 175},  {75, 176},  {76, 177}, {77, 146},
    {78, 147}, {99, 150}, {100, 151}, {79, 152}, {80, 153}, {81, 154}, {82, 155},  {83, 156}, {84, 157},
    {85, 158}, {86, 159}, {87, 160},  {88, 161}, {89, 162}, {90, 163}, {91, 164},  {92, 165}, {93, 166},
    {94, 167}, {95, 168}, {96, 169},  {97, 172}, {98, 173}, {101, 170}, {102, 171}};
const Entry kSymbolKey[] = {{0, 643}, {1, 639}};
// Bitmaps 581 and 580 also appear in kPopupMenu under other keys, so both skins request and
// release them.
const Entry kCombox[] = {{0, 581}, {1, 580}, {49, 230}, {50, 231}, {51, 233}};
const Entry kCheckBox[] = {{41, 234}, {42, 236}, {43, 235}, {44, 237}};
const Entry kPopupMenu[] = {{55, 180}, {56, 187}, {57, 185}, {58, 581}, {59, 580}, {60, 548}, {61, 186}};
const Entry kRadio[] = {{45, 300}, {46, 303}, {47, 302}, {48, 301}};
const Entry kMessagebox[] = {{STYLE_MSGBOX_TITLE, 119}, {STYLE_BACK_BMP, 286}, {STYLE_BACK_BMP_ACTIVE, 287}};

// The message box's captions (30 characters each): string id and button.
const struct {
  int id;
  int button;
} kCaptions[] = {{368, MB_BUTTON_OK}, {369, MB_BUTTON_YES}, {370, MB_BUTTON_NO}, {371, MB_BUTTON_CANCEL}};

}  // namespace

CSkinStyler::CSkinStyler() : m_pKeeper(CReskeeper::Instance()) {}

// Release is called on the class and not through m_pKeeper, so it runs even when that pointer is
// null.
CSkinStyler::~CSkinStyler() { CReskeeper::Release(true); }

void CSkinStyler::Apply(CWidget* w, const Table& t) {
  // A null widget or a missing keeper turns the call into a no-op, so the one-line methods below
  // need no checks.
  if (!w || !m_pKeeper) return;
  for (size_t i = 0; i < t.count; ++i) {
    // A missing bitmap leaves the key unset: the control keeps its colour.
    if (HBITMAP b = m_pKeeper->RequestBmp(t.entries[i].id))
      w->SetStyle(t.entries[i].key, reinterpret_cast<uintptr_t>(b));
  }
}

// Works from ids alone and knows no widget: the style keys that Apply set keep their handles
// afterwards.
void CSkinStyler::Drop(const Table& t) {
  if (!m_pKeeper) return;
  for (size_t i = 0; i < t.count; ++i) m_pKeeper->ReleaseBmp(t.entries[i].id);
}

void CSkinStyler::ApplyTextInputSkin(CWidget* w) { Apply(w, Of(kTextInput)); }
void CSkinStyler::ReleaseTextInputSkin() { Drop(Of(kTextInput)); }
void CSkinStyler::ApplyModePanelSkin(CWidget* w) { Apply(w, Of(kModePanel)); }
void CSkinStyler::ReleaseModePanelSkin() { Drop(Of(kModePanel)); }
void CSkinStyler::ApplySymbolKeySkin(CWidget* w) { Apply(w, Of(kSymbolKey)); }
void CSkinStyler::ReleaseSymbolKeySkin() { Drop(Of(kSymbolKey)); }
void CSkinStyler::ApplyComboxSkin(CWidget* w) { Apply(w, Of(kCombox)); }
void CSkinStyler::ReleaseComboxSkin() { Drop(Of(kCombox)); }
void CSkinStyler::ApplyCheckBoxSkin(CWidget* w) { Apply(w, Of(kCheckBox)); }
void CSkinStyler::ReleaseCheckBoxSkin() { Drop(Of(kCheckBox)); }
void CSkinStyler::ApplyPopupMenuSkin(CWidget* w) { Apply(w, Of(kPopupMenu)); }
void CSkinStyler::ReleasePopupMenuSkin() { Drop(Of(kPopupMenu)); }
void CSkinStyler::ApplyRadioSkin(CWidget* w) { Apply(w, Of(kRadio)); }
void CSkinStyler::ReleaseRadioSkin() { Drop(Of(kRadio)); }

void CSkinStyler::ApplyMessageboxSkin(CWidget* w) {
  if (!w) return;
  Apply(w, Of(kMessagebox));
  // The cast is unchecked, so the caller must pass a CMessagebox, although the parameter type
  // accepts any widget.
  auto* box = static_cast<CMessagebox*>(w);
  for (const auto& c : kCaptions) {
    wchar_t text[30] = {};
    // A caption is replaced only when the pack returns text; otherwise the button keeps the one it
    // has.
    if (m_pKeeper && m_pKeeper->RequestString(c.id, text, 30) > 0) box->SetCaption(c.button, text);
  }
}

void CSkinStyler::ReleaseMessageboxSkin() { Drop(Of(kMessagebox)); }
