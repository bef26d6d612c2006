/*
 * CProgressBox.cpp — see CProgressBox.h.
 */
#include "CProgressBox.h"

#include <cwchar>

#include "GuiDraw.h"
#include "UApplication.h"
#include "platform/Format.h"

namespace {
// Shows the progress of a running operation in a single shared box. Show stores the source and
// text and enters the modal loop; each timer message then polls the source, ends the dialog once
// it reports completion and asks for a repaint. Paint reads the source again for the bar and the
// percentage.
constexpr int kBarHeight = 17;
}

CProgressBox* CProgressBox::Instance() {
  static CProgressBox box;
  return &box;
}

void CProgressBox::SetSource(IProgressSource* source, const wchar_t* text) {
  m_pSource = source;
  // wcsncpy writes no terminator when the text has 260 characters or more, so the extra last
  // element is set by hand.
  wcsncpy(m_text, text ? text : L"", kMaxText);
  m_text[kMaxText] = 0;
}

int CProgressBox::Show(IProgressSource* source, const wchar_t* text) {
  CProgressBox* box = Instance();
  box->SetSource(source, text);
  if (!source) {
    if (box->IsModalRunning()) box->EndDialog(0);
    return 0;
  }
  return box->DoModal();
}

double CProgressBox::Fraction() { return m_pSource ? m_pSource->GetProgress() : 0.0; }

int CProgressBox::Paint(HDC hdc) {
  // The owner is drawn first so that the translucent veil is blended over a fresh picture and not
  // over its own last result.
  if (CUWnd* parent = dynamic_cast<CUWnd*>(GetOwner())) parent->Paint(hdc);
  double p = Fraction();
  // Written as a negation so that NaN, which fails every comparison, also becomes 0.
  if (!(p >= 0.0)) p = 0.0;
  if (p > 1.0) p = 1.0;
  RECT r;
  GetRect(r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  AlphaBlendColor(hdc, r.left, r.top, width, height, RGB(0, 0, 0), 125);
  const int barTop = (r.top + r.bottom - kBarHeight) / 2;
  AlphaBlendColor(hdc, r.left, barTop, width, kBarHeight, RGB(255, 255, 255), 200);
  const int done = static_cast<int>(width * p);
  if (done > 0) AlphaBlendColor(hdc, r.left, barTop, done, kBarHeight, RGB(0, 0, 0), 200);
  const std::wstring line = platform::FormatW(L"%s %2.1f %%", m_text, p * 100.0);
  const RECT textRect = {r.left, barTop - kBarHeight, r.right, barTop};
  DrawNormalText(hdc, line.c_str(), textRect);
  return 1;
}

int CProgressBox::MessageDispatch(UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_KEYUP) return wParam == VK_F3 ? 1 : 0;
  if (message == UM_TIMER) {
    // A missing source ends the box too, as nothing could ever report completion.
    if (!m_pSource || m_pSource->GetProgress() >= 1.0) EndDialog(0);
    Invalidate(1);
  }
  return 0;
}
