// DemoSkin.cpp — see DemoSkin.h.
#include "DemoSkin.h"

#include <cstdint>
#include <cstdio>

#include "CReskeeper.h"
#include "Messagebox.h"

namespace {

using Entry = DemoSkinStyler::Entry;
using Table = DemoSkinStyler::Table;

template <size_t N>
constexpr Table Of(const Entry (&e)[N]) {
  return Table{e, N};
}

// Style key → bitmap id, per control kind.
// The text entry's own keys (candidate bar, edit line, title bar, mode icon)
// and its mode panel's 17 buttons, normal and active.
const Entry kTextInput[] = {{65, 571}, {66, 572}, {67, 119}, {68, 609}};
const Entry kModePanel[] = {
    {69, 178},  {70, 179},  {71, 148},  {72, 149},  {73, 174}, {74, 175}, {75, 176}, {76, 177}, {77, 146},
    {78, 147},  {99, 150},  {100, 151}, {79, 152},  {80, 153}, {81, 154}, {82, 155}, {83, 156}, {84, 157},
    {85, 158},  {86, 159},  {87, 160},  {88, 161},  {89, 162}, {90, 163}, {91, 164}, {92, 165}, {93, 166},
    {94, 167},  {95, 168},  {96, 169},  {97, 172},  {98, 173}, {101, 170}, {102, 171}};
const Entry kSymbolKey[] = {{0, 643}, {1, 639}};
const Entry kCombox[] = {{0, 581}, {1, 580}, {49, 230}, {50, 231}, {51, 233}};
const Entry kCheckBox[] = {{41, 234}, {42, 236}, {43, 235}, {44, 237}};
const Entry kPopupMenu[] = {{55, 180}, {56, 187}, {57, 185}, {58, 581}, {59, 580}, {60, 548}, {61, 186}};
const Entry kRadio[] = {{45, 300}, {46, 303}, {47, 302}, {48, 301}};
const Entry kMessagebox[] = {{STYLE_MSGBOX_TITLE, 119}, {STYLE_BACK_BMP, 286}, {STYLE_BACK_BMP_ACTIVE, 287}};

// The message box's captions: string id and button, in this order.
const struct {
  int id;
  int button;
  const wchar_t* fallback;
} kCaptions[] = {{368, MB_BUTTON_OK, L"确定"}, {369, MB_BUTTON_YES, L"是"}, {370, MB_BUTTON_NO, L"否"},
                 {371, MB_BUTTON_CANCEL, L"取消"}};

const wchar_t kPack[] = L"\\APP\\Language\\Respack.rpk";

}  // namespace

DemoSkinStyler::DemoSkinStyler() : keeper_(CReskeeper::Instance()) {}

DemoSkinStyler::~DemoSkinStyler() {
  if (open_) CReskeeper::Release(true);
}

bool DemoSkinStyler::Open() {
  open_ = keeper_->SetResDll(kPack, true, true);
  if (!open_) std::fprintf(stderr, "guidemo: cannot open the resource pack %ls; controls are not skinned\n", kPack);
  return open_;
}

HBITMAP DemoSkinStyler::Request(int id) { return open_ ? keeper_->RequestBmp(id) : nullptr; }

void DemoSkinStyler::Apply(CWidget* w, const Table& t) {
  if (!w || !open_) return;
  for (size_t i = 0; i < t.count; ++i) {
    HBITMAP b = keeper_->RequestBmp(t.entries[i].id);
    // A missing bitmap leaves the key unset, so the control keeps its colour.
    if (b) w->SetStyle(t.entries[i].key, reinterpret_cast<uintptr_t>(b));
  }
}

void DemoSkinStyler::Drop(const Table& t) {
  if (!open_) return;
  for (size_t i = 0; i < t.count; ++i) keeper_->ReleaseBmp(t.entries[i].id);
}

void DemoSkinStyler::ApplyModePanelSkin(CWidget* w) { Apply(w, Of(kModePanel)); }
void DemoSkinStyler::ReleaseModePanelSkin() { Drop(Of(kModePanel)); }
void DemoSkinStyler::ApplyTextInputSkin(CWidget* w) { Apply(w, Of(kTextInput)); }
void DemoSkinStyler::ReleaseTextInputSkin() { Drop(Of(kTextInput)); }
void DemoSkinStyler::ApplySymbolKeySkin(CWidget* w) { Apply(w, Of(kSymbolKey)); }
void DemoSkinStyler::ReleaseSymbolKeySkin() { Drop(Of(kSymbolKey)); }
void DemoSkinStyler::ApplyComboxSkin(CWidget* w) { Apply(w, Of(kCombox)); }
void DemoSkinStyler::ReleaseComboxSkin() { Drop(Of(kCombox)); }
void DemoSkinStyler::ApplyCheckBoxSkin(CWidget* w) { Apply(w, Of(kCheckBox)); }
void DemoSkinStyler::ReleaseCheckBoxSkin() { Drop(Of(kCheckBox)); }
void DemoSkinStyler::ApplyPopupMenuSkin(CWidget* w) { Apply(w, Of(kPopupMenu)); }
void DemoSkinStyler::ReleasePopupMenuSkin() { Drop(Of(kPopupMenu)); }
void DemoSkinStyler::ApplyRadioSkin(CWidget* w) { Apply(w, Of(kRadio)); }
void DemoSkinStyler::ReleaseRadioSkin() { Drop(Of(kRadio)); }

void DemoSkinStyler::ApplyMessageboxSkin(CWidget* w) {
  if (!w) return;
  Apply(w, Of(kMessagebox));
  auto* box = static_cast<CMessagebox*>(w);
  for (const auto& c : kCaptions) {
    wchar_t text[30] = {};
    if (!open_ || keeper_->RequestString(c.id, text, 30) == 0) {
      box->SetCaption(c.button, c.fallback);
    } else {
      box->SetCaption(c.button, text);
    }
  }
}
void DemoSkinStyler::ReleaseMessageboxSkin() { Drop(Of(kMessagebox)); }
