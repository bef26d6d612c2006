/*
 * CScaleBar.cpp — the scale bar's text and drawing.
 */
#include "sde/CScaleBar.h"

#include <cmath>
#include <cstdio>

#include "fonts/FtFont.h"
#include "sde/CIniCfg.h"
#include "sde/CMapView.h"
#include "sde/CRgb24Canvas.h"
#include "sde/CSDEControler.h"
#include "sde/CSdeFont.h"

namespace sde {
namespace {

/* Rounds half away from zero into an int, saturating. */
int RoundInt(double v) {
  // Only NaN differs from itself. It becomes 0 here because converting it to int is undefined.
  if (!(v == v)) return 0;
  const double r = std::round(v);
  if (r >= 2147483647.0) return 2147483647;
  if (r <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(r);
}

}  // namespace

CScaleBar::CScaleBar() {
  CSDEControler* control = CSDEControler::GetSDEControl();
  const CIniCfg* cfg = control ? static_cast<CIniCfg*>(control->GetSysTool(EN_TOOL_INICFG)) : nullptr;
  if (cfg) {
    m_nLength = cfg->GetScaleLen();
    m_nFontSize = cfg->GetScaleFontSize();
  }
}

// Writes the distance with its unit, using fewer decimals as the number grows. The size counts
// wchar_t elements, not bytes.
void CScaleBar::FormatText(float metres, int metric, wchar_t* text, size_t size) {
  if (!text || size == 0) return;
  char buf[48];
  const double d = metres;
  // This comparison must come before the plain test of metric, which takes any other nonzero value
  // as metres and kilometres.
  if (metric == kNautical) {
    const double nm = d / 1852.0;
    if (nm >= 100) {
      std::snprintf(buf, sizeof(buf), "%d nm", RoundInt(nm));
    } else if (nm >= 1) {
      std::snprintf(buf, sizeof(buf), "%.1f nm", nm);
    } else {
      std::snprintf(buf, sizeof(buf), "%.2f nm", nm);
    }
  } else if (metric) {
    if (d >= 1000) {
      const double k = d * 0.001;
      if (k >= 100) {
        std::snprintf(buf, sizeof(buf), "%d km", RoundInt(k));
      } else {
        std::snprintf(buf, sizeof(buf), "%.1f km", k);
      }
    } else {
      std::snprintf(buf, sizeof(buf), "%d m", RoundInt(d));
    }
  } else {
    const double f = d * 3.2808399;
    if (f > 1000) {
      const double m = f * 0.00018939393;
      // One decimal is kept until the whole hundreds reach 1, so 99.96 miles prints as "100.0 mi"
      // and 150 as "150 mi".
      if (static_cast<long long>(m * 0.01) < 1) {
        std::snprintf(buf, sizeof(buf), "%.1f mi", m);
      } else {
        std::snprintf(buf, sizeof(buf), "%d mi", RoundInt(m));
      }
    } else {
      // Integer division drops the last digit: 987 ft prints as "980 ft".
      std::snprintf(buf, sizeof(buf), "%d ft", RoundInt(f) / 10 * 10);
    }
  }
  size_t i = 0;
  // The buffer holds plain ASCII, so widening each char is enough. Text that is too long is cut
  // but still terminated: size 4 turns "12.3 km" into "12.".
  for (; buf[i] && i + 1 < size; ++i) text[i] = static_cast<wchar_t>(buf[i]);
  text[i] = 0;
}

void CScaleBar::Draw(const CMapView& view, tagUIDRAW* target, tagMPOINT pos, int day) const {
  // The canvas writes three bytes per pixel, so other depths are left untouched.
  if (!m_bShown || !target || !target->pixels || target->bpp != 24) return;
  // The bar keeps its length in pixels; the text states whatever ground distance that length
  // covers.
  const float metres = static_cast<float>(view.GetGroundDisFromPixel(m_nLength));
  wchar_t* text = m_drawnText;
  FormatText(metres, m_bMetric, text, sizeof m_drawnText / sizeof m_drawnText[0]);
  const unsigned long colour = day ? 0x000000 : 0xFFFFFF;
  // A halo in the opposite colour keeps the bar and its text readable over
  // any ground: dark relief, forest or a road under it.
  const unsigned long halo = day ? 0xFFFFFF : 0x000000;

  CRgb24Canvas canvas;
  canvas.Init(target->pixels, target->width, target->height, target->pitch);
  const int x = pos.x, y = pos.y, len = m_nLength;
  // All halo lines go down before any coloured line, otherwise a later halo would cut into the ink
  // at the corners. Width 4 covers x-2 to x+1 and width 2 covers x-1 to x, leaving a one-pixel rim
  // on each side.
  canvas.DrawThickLine(x, y - 1, x, y + 9, halo, 4);
  canvas.DrawThickLine(x + len, y - 1, x + len, y + 9, halo, 4);
  canvas.DrawThickLine(x - 1, y + 8, x + len + 1, y + 8, halo, 4);
  canvas.DrawThickLine(x, y, x, y + 8, colour, 2);
  canvas.DrawThickLine(x + len, y, x + len, y + 8, colour, 2);
  canvas.DrawThickLine(x, y + 8, x + len, y + 8, colour, 2);

  tagRECT_I r = {x, y - 10, x + len, y + 6};
  CSdeFont::SetEvent(1);
  CSdeFont::SetTextColor(colour);
  CSdeFont::SetTextCrochetColor(halo);
  CSdeFont::SetFontStyle(FT_FONT_STYLE_OUTLINE);
  CSdeFont::SetFontSize(m_nFontSize, m_nFontSize);
  CSdeFont::DrawTextW(target, text, &r, 12);
  // The Prev calls match the style and the two colours set above, since those go through static
  // calls and not through an object owned by this bar.
  CSdeFont::PrevFontStyle();
  CSdeFont::PrevTextColor();
  CSdeFont::PrevTextCrohetColor();
  CSdeFont::SetEvent(0);
}

}  // namespace sde
