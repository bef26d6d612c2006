// DemoSkin.cpp — see DemoSkin.h.
#include "DemoSkin.h"

#include <cstdio>

#include "CReskeeper.h"
#include "Messagebox.h"

namespace {

// The message box's captions when the pack has no text for them.
const struct {
  int button;
  const wchar_t* text;
} kFallbackCaptions[] = {
    {MB_BUTTON_OK, L"确定"}, {MB_BUTTON_YES, L"是"}, {MB_BUTTON_NO, L"否"}, {MB_BUTTON_CANCEL, L"取消"}};

const wchar_t kPack[] = L"\\APP\\Language\\Respack.rpk";

}  // namespace

bool DemoSkinStyler::Open() {
  open_ = Keeper() && Keeper()->SetResDll(kPack, true, true);
  if (!open_) std::fprintf(stderr, "guidemo: cannot open the resource pack %ls; controls are not skinned\n", kPack);
  return open_;
}

HBITMAP DemoSkinStyler::Request(int id) { return open_ ? Keeper()->RequestBmp(id) : nullptr; }

void DemoSkinStyler::ApplyMessageboxSkin(CWidget* w) {
  if (!w) return;
  // The pack's captions replace these where it has them.
  auto* box = static_cast<CMessagebox*>(w);
  for (const auto& c : kFallbackCaptions) box->SetCaption(c.button, c.text);
  if (open_) CSkinStyler::ApplyMessageboxSkin(w);
}
