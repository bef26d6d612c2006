/*
 * CContourLabeler.cpp — see view/terrain/CContourLabeler.h.
 */
#include "view/terrain/CContourLabeler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sde/CSdeFont.h"
#include "sde/EngineUtil.h"
#include "sde/GeoBase.h"
#include "view/terrain/TerrainFormat.h"

namespace sde {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Rectangles that only share an edge count as meeting. Here top is the larger y and bottom the
// smaller.
bool RectsMeet(const ST_GEO_RECT& a, const ST_GEO_RECT& b) {
  return a.left <= b.right && a.right >= b.left && a.bottom <= b.top && a.top >= b.bottom;
}

int RoundUp(double v) { return static_cast<int>(v + 0.5); }

// Widened to 64 bits before subtracting, so coordinates far apart cannot overflow.
int64_t Manhattan(const ST_GEO_PTXY& a, const ST_GEO_PTXY& b) {
  return std::llabs(static_cast<int64_t>(a.x) - b.x) + std::llabs(static_cast<int64_t>(a.y) - b.y);
}

/* Cell index of a map offset: trunc(offset × scale / 65536). */
int64_t Cell(int64_t offset, int scale) { return offset * scale / 65536; }

}  // namespace

CContourLabeler::CContourLabeler()
    : m_labels(nullptr),
      m_count(0),
      m_capacity(0),
      m_data(nullptr),
      m_lineCount(0),
      m_scaleIndex(-1),
      m_placeCount(0),
      m_lineGrid(nullptr),
      m_tileGrid(nullptr),
      m_tileRect{0, 0, 0, 0},
      m_viewRect{0, 0, 0, 0},
      m_viewChanged(0),
      m_scaleX(0),
      m_scaleY(0) {}

CContourLabeler::~CContourLabeler() {
  FreeGrids();
  EngineHeapFree(m_labels);
}

// The null pointers make Mark allocate and clear a fresh grid when it next needs one.
void CContourLabeler::FreeGrids() {
  EngineHeapFree(m_lineGrid);
  EngineHeapFree(m_tileGrid);
  m_lineGrid = m_tileGrid = nullptr;
}

// Must run before Update, which relies on the rectangles, the scales and the change flag set here.
void CContourLabeler::Setup(const ST_GEO_RECT& viewRect, const ST_GEO_RECT& tileRect) {
  m_tileRect = tileRect;
  // Compared before m_viewRect is overwritten on the next line; afterwards the two would be equal.
  m_viewChanged = std::memcmp(&viewRect, &m_viewRect, sizeof viewRect) != 0;
  m_viewRect = viewRect;
  const double width = static_cast<double>(tileRect.right) - tileRect.left;
  const double height = static_cast<double>(tileRect.top) - tileRect.bottom;
  // 8388608 is 128 × 65536, so Cell maps the tile's width to about 128: width 1000 gives scale
  // 8388, and offset 1000 falls in cell 127. An empty tile gets scale 0 instead of a division by
  // zero.
  m_scaleX = width > 0 ? static_cast<int>(8388608.0 / width) : 0;
  m_scaleY = height > 0 ? static_cast<int>(8388608.0 / height) : 0;
}

// Keeps the labels of the last placement while the data address, line count, scale index and view
// are unchanged. Neither the bytes behind data nor scaleValue is compared, so a change in those
// alone does not place labels anew.
int CContourLabeler::Update(const unsigned char* data, int lineCount, int scaleIndex, double scaleValue) {
  if (data == m_data && lineCount == m_lineCount && scaleIndex == m_scaleIndex && !m_viewChanged &&
      m_placeCount)
    return 1;
  // Only the count is reset; the label array keeps its capacity for the next placement.
  m_count = 0;
  m_data = data;
  m_lineCount = lineCount;
  m_scaleIndex = scaleIndex;
  return Place(data, lineCount, scaleValue);
}

void CContourLabeler::Push(int elevation, int angle, int x, int y) {
  if (m_count == m_capacity) {
    const int capacity = m_capacity + kGrowBy;
    ST_CONTOUR_LABEL* grown =
        static_cast<ST_CONTOUR_LABEL*>(EngineHeapAlloc(sizeof(ST_CONTOUR_LABEL) * capacity));
    // When memory runs out this label is dropped and those already stored stay valid.
    if (!grown) return;
    if (m_count) std::memcpy(grown, m_labels, sizeof(ST_CONTOUR_LABEL) * m_count);
    EngineHeapFree(m_labels);
    m_labels = grown;
    m_capacity = capacity;
  }
  m_labels[m_count++] = ST_CONTOUR_LABEL{static_cast<int16_t>(elevation), static_cast<int16_t>(angle), x, y};
}

// Claims the cells a box covers and returns 1, or returns 0 if the box lies outside the tile, a
// cell is taken, or the grid cannot be allocated. The grid is passed by reference so that a first
// allocation reaches the caller's pointer.
int CContourLabeler::Mark(unsigned char*& grid, const ST_GEO_RECT& box) {
  const ST_GEO_RECT& t = m_tileRect;
  const int64_t left = std::max<int64_t>(box.left, t.left), right = std::min<int64_t>(box.right, t.right);
  const int64_t bottom = std::max<int64_t>(box.bottom, t.bottom), top = std::min<int64_t>(box.top, t.top);
  if (left >= right || bottom >= top) return 0;
  const int64_t row0 = std::max<int64_t>(Cell(bottom - t.bottom, m_scaleY), 0);
  const int64_t row1 = std::min<int64_t>(Cell(top - t.bottom, m_scaleY), kGridCells);
  const int64_t col0 = std::max<int64_t>(Cell(left - t.left, m_scaleX), 0);
  const int64_t col1 = std::min<int64_t>(Cell(right - t.left, m_scaleX), kGridCells);
  // Cell ranges exclude their end, so a box inside a single cell covers none and is accepted
  // without a mark. With scale 8388, offsets 103 to 109 both fall in cell 13.
  if (row0 >= row1 || col0 >= col1) return 1;
  if (!grid) {
    grid = static_cast<unsigned char*>(EngineHeapAlloc(kGridCells * kGridCells));
    if (!grid) return 0;
    std::memset(grid, 0, kGridCells * kGridCells);
  }
  // Every cell is tested before one is marked, so a refused box leaves no marks behind.
  for (int64_t r = row0; r < row1; ++r)
    for (int64_t c = col0; c < col1; ++c)
      if (grid[r * kGridCells + c]) return 0;
  for (int64_t r = row0; r < row1; ++r)
    std::memset(grid + r * kGridCells + col0, 1, static_cast<size_t>(col1 - col0));
  return 1;
}

// Splits each line into runs and tries one label per run, at the middle of the run's longest
// segment.
int CContourLabeler::Place(const unsigned char* data, int lineCount, double scaleValue) {
  // Counted even when nothing can be placed, so Update can tell that a placement has been made.
  ++m_placeCount;
  FreeGrids();
  // Written as a negated comparison so that NaN is refused as well.
  if (!data || lineCount <= 0 || !(scaleValue > 0) || !std::isfinite(scaleValue)) return 1;
  // Half sides of the boxes claimed in the line grid (e) and the tile grid (l), and the shortest
  // run (m). A scale value of 2 gives 300, 100 and 160.
  const int e = RoundUp(scaleValue * 150);
  const int l = RoundUp(scaleValue * 50);
  const int m = RoundUp(scaleValue * 80);
  std::vector<ST_GEO_PTXY> points;
  for (int i = 0; i < lineCount; ++i) {
    const unsigned char* head = data + static_cast<size_t>(i) * kContourLineHeaderSize;
    // The cast restores the sign, so elevations below zero survive: 0xFFFB becomes -5.
    const int elevation = static_cast<int16_t>(TerrainLe16(head));
    const int n = TerrainLe16(head + 2);
    const unsigned char* raw = data + TerrainLe32(head + 4);
    if (n < 2) continue;
    points.resize(n);
    for (int k = 0; k < n; ++k)
      points[k] = ST_GEO_PTXY{TerrainLeI32(raw + k * kContourPointSize),
                              TerrainLeI32(raw + k * kContourPointSize + 4)};
    ST_GEO_RECT bounds;
    CalcRect(points.data(), n, bounds);
    // Lines outside the view get no labels, which is why a changed view forces a new placement.
    if (!RectsMeet(bounds, m_viewRect)) continue;
    int start = 0;        // run start
    int64_t longest = 0;  // length of the run's longest segment
    int segment = 0;      // its first point
    for (int j = 1; j < n; ++j) {
      const int64_t length = Manhattan(points[j], points[j - 1]);
      // Must come before longest is raised below, or a new longest segment would go unnoticed. Of
      // equal segments the first is kept.
      if (longest < length) segment = j - 1;
      // Measures from the run's start straight to this point, not along the line. With m = 160 and
      // points at x = 0, 100 and 200, the run ends at 200 and the label goes to x = 50.
      if (Manhattan(points[j], points[start]) < m) {
        if (longest < length) longest = length;
        continue;
      }
      const ST_GEO_PTXY& a = points[segment];
      const ST_GEO_PTXY& b = points[segment + 1];
      const int f = static_cast<int>((static_cast<int64_t>(a.x) + b.x) / 2);
      const int g = static_cast<int>((static_cast<int64_t>(a.y) + b.y) / 2);
      // The line grid spaces labels along one line, the tile grid keeps labels of different lines
      // apart. If the first refuses, the second is neither tested nor marked.
      if (MarkLineGrid(ST_GEO_RECT{f - e, g + e, f + e, g - e}) &&
          MarkTileGrid(ST_GEO_RECT{f - l, g + l, f + l, g - l})) {
        // Whole degrees, truncated; the small allowance keeps the exact
        // directions (0, 90, 180, 270) from falling a degree short.
        const double radians = CalcAngle(static_cast<double>(a.x), static_cast<double>(a.y),
                                         static_cast<double>(b.x), static_cast<double>(b.y));
        int angle = static_cast<int>(radians * (180.0 / kPi) + 1e-7) % 360;
        // Turns text that would stand on its head by half a circle: 135 becomes 315 and 200
        // becomes 20, while 90 and 270 stay.
        if (angle >= 91 && angle <= 269) angle = (angle + 180) % 360;
        Push(elevation, angle, f, g);
      }
      // The next run starts here whether or not a label found room.
      start = j;
      longest = 0;
    }
    // Marks in this grid apply to one line only; the tile grid keeps its marks for the whole
    // placement.
    if (m_lineGrid) std::memset(m_lineGrid, 0, kGridCells * kGridCells);
  }
  return 1;
}

/* ---- The label item ---------------------------------------------------- */

CContourLabelItem::CContourLabelItem(const CMString& text, int x, int y, const ST_GEO_FONT& font, int angle)
    : m_text(text), m_x(x), m_y(y), m_font(font), m_angle(angle) {}

// Takes the map's turn off the label's angle and applies the upright rule again, since a turned
// map can upset a label that was upright when placed. Angle 350 on a map at 100 gives 250, drawn
// as 70; 10 on a map at 30 gives 340.
int CContourLabelItem::DrawAngle(int angle, int mapAngle) {
  int a = ((angle - mapAngle) % 360 + 360) % 360;
  if (a >= 91 && a <= 269) a = (a + 180) % 360;
  return a;
}

void CContourLabelItem::Draw(tagUIDRAW* target, int mapAngle) {
  // Leaves before the font angle is touched, so SetFontAngle and PrevFontAngle stay paired.
  if (!target || !target->pixels) return;
  CSdeFont::SetFontAngle(DrawAngle(m_angle, mapAngle));
  CSdeFont::SetFont(m_font);
  CSdeFont::DrawTextW(target, static_cast<const wchar_t*>(m_text), tagMPOINT{m_x, m_y});
  CSdeFont::PrevFontAngle();
}

// Takes the angle before the font, the reverse of the constructor's order. The item is made with
// new and no pointer to it is kept here.
ILabelItem* NewContourLabelItem(const CMString& text, int x, int y, int angle, const ST_GEO_FONT& font) {
  return new CContourLabelItem(text, x, y, font, angle);
}

}  // namespace sde
