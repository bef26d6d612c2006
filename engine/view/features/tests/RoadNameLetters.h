/*
 * RoadNameLetters.h — a road name's letters as a reader sees them, for the
 * road-name tests: each letter's box (its width in the font by the font
 * size, centred on its square, turned by its angle), whether two boxes
 * overlap, and how far the name turns from one letter to the next.
 */
#ifndef VIEW_FEATURES_TESTS_ROADNAMELETTERS_H
#define VIEW_FEATURES_TESTS_ROADNAMELETTERS_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "sde/CMapViewDrawer.h"
#include "sde/CSdeFont.h"

namespace roadnames {

struct LetterBox {
  double x, y;   // centre
  double angle;  // degrees, view y downwards (0 for upright letters)
  double width, height;
};

/* The letters of a line label in reading order. */
inline std::vector<LetterBox> Letters(const sde::ST_VIEW_LABEL& label) {
  std::vector<LetterBox> out;
  const wchar_t* text = label.text;
  sde::CSdeFont::SetEvent(1);
  sde::CSdeFont::SetFont(label.font);
  for (int i = 0; i < label.count; ++i) {
    const sde::tagRECT_I& q = label.rects[i];
    const int w = sde::CSdeFont::GetTextWidth(text + i, 1);
    out.push_back({(q.left + q.right) / 2.0, (q.top + q.bottom) / 2.0,
                   label.angles ? label.angles[i] * 1.0 : 0.0, w > 0 ? w : label.font.nSize / 2.0,
                   static_cast<double>(label.font.nSize)});
  }
  sde::CSdeFont::ResetFont();
  sde::CSdeFont::SetEvent(0);
  return out;
}

/* Whether two letter boxes share more than an edge (separating axes). */
inline bool Overlap(const LetterBox& a, const LetterBox& b) {
  const double pi = 3.14159265358979323846;
  const double ua[2] = {std::cos(a.angle * pi / 180), std::sin(a.angle * pi / 180)};
  const double ub[2] = {std::cos(b.angle * pi / 180), std::sin(b.angle * pi / 180)};
  const double axes[4][2] = {{ua[0], ua[1]}, {-ua[1], ua[0]}, {ub[0], ub[1]}, {-ub[1], ub[0]}};
  auto half = [](const LetterBox& l, const double* u, const double* n) {
    return l.width / 2 * std::fabs(u[0] * n[0] + u[1] * n[1]) +
           l.height / 2 * std::fabs(-u[1] * n[0] + u[0] * n[1]);
  };
  for (const auto& n : axes)
    if (std::fabs((b.x - a.x) * n[0] + (b.y - a.y) * n[1]) >= half(a, ua, n) + half(b, ub, n) - 1e-6)
      return false;
  return true;
}

/* Degrees between the ways from one letter's centre to the next, the
 * largest along the name; and between neighbouring letters' angles. */
inline double LargestTurn(const std::vector<LetterBox>& l) {
  double most = 0;
  for (size_t i = 0; i + 2 < l.size(); ++i) {
    const double a = std::atan2(l[i + 1].y - l[i].y, l[i + 1].x - l[i].x);
    const double b = std::atan2(l[i + 2].y - l[i + 1].y, l[i + 2].x - l[i + 1].x);
    most = std::max(
        most, std::fabs(std::remainder(b - a, 2 * 3.14159265358979323846)) * 180 / 3.14159265358979323846);
  }
  for (size_t i = 0; i + 1 < l.size(); ++i)
    most = std::max(most, std::fabs(std::remainder(l[i + 1].angle - l[i].angle, 360.0)));
  return most;
}

}  // namespace roadnames

#endif  // VIEW_FEATURES_TESTS_ROADNAMELETTERS_H
