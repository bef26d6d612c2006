/*
 * CGIS_WayPoint.cpp — see sde/CGIS_WayPoint.h.
 */
#include "sde/CGIS_WayPoint.h"

namespace sde {

namespace {

/* Copies at most `limit` characters of text and terminates; null keeps. */
void CopyText(wchar_t* out, const wchar_t* text, int limit) {
  if (!text) return;
  int n = 0;
  while (n < limit && text[n]) {
    out[n] = text[n];
    ++n;
  }
  out[n] = L'\0';
}

}  // namespace

CGIS_WayPoint::CGIS_WayPoint()
    : m_ptPosition{0, 0},
      m_enType(EN_WAYPOINT_START),
      m_szAnno(),
      m_nProjVertex(0),
      m_byRutLevel(0),
      m_byRutDirection(0),
      m_nBySVertex(0),
      m_idRut(),
      m_ptProjected{0, 0},
      m_nRutAttr(0),
      m_szRutName(),
      m_nToEnd(0) {}

void CGIS_WayPoint::SetWPAnnoation(const wchar_t* text) { CopyText(m_szAnno, text, kMaxAnno); }

void CGIS_WayPoint::SetWPRutName(const wchar_t* text) { CopyText(m_szRutName, text, kMaxRutName); }

}  // namespace sde
