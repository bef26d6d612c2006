/*
 * ScreenGlobalInfo.cpp — see ScreenGlobalInfo.h.
 */
#include "ScreenGlobalInfo.h"

CScreenGlobalInfo* CScreenGlobalInfo::s_inst = nullptr;

CScreenGlobalInfo* CScreenGlobalInfo::Instance() {
  if (!s_inst) s_inst = new CScreenGlobalInfo();
  return s_inst;
}

void CScreenGlobalInfo::Release() {
  delete s_inst;
  s_inst = nullptr;
}

void CScreenGlobalInfo::SetCurrentSize(int width, int height) {
  m_nCurWidth = width;
  m_nCurHeight = height;
  Recompute();
}

void CScreenGlobalInfo::SetDesignSize(int width, int height) {
  m_nDesignWidth = width;
  m_nDesignHeight = height;
  Recompute();
}

// Both scales from all four sizes, so the order of the two setters does not
// matter; a zero size on either side leaves that axis unscaled.
void CScreenGlobalInfo::Recompute() {
  m_dScaleX = (m_nCurWidth != 0 && m_nDesignWidth != 0) ? double(m_nCurWidth) / double(m_nDesignWidth) : 1.0;
  m_dScaleY = (m_nCurHeight != 0 && m_nDesignHeight != 0) ? double(m_nCurHeight) / double(m_nDesignHeight) : 1.0;
}

int CScreenGlobalInfo::GetScreenMask() const {
  return (m_nCurWidth == m_nDesignWidth && m_nCurHeight == m_nDesignHeight) ? 1 : 0;
}

void CScreenGlobalInfo::ClientToScreen(const RECT& in, RECT& out) const {
  if (GetScreenMask()) {
    out = in;
    return;
  }
  const RECT r = in;  // in and out may be the same record
  out.left = static_cast<LONG>(r.left * m_dScaleX);
  out.right = static_cast<LONG>(r.right * m_dScaleX);
  out.top = static_cast<LONG>(r.top * m_dScaleY);
  out.bottom = static_cast<LONG>(r.bottom * m_dScaleY);
}

int CScreenGlobalInfo::ClientToScreenX(int x) const { return static_cast<int>(x * m_dScaleX); }
int CScreenGlobalInfo::ClientToScreenY(int y) const { return static_cast<int>(y * m_dScaleY); }
