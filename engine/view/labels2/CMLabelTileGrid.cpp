/*
 * CMLabelTileGrid.cpp — contour labels kept by tile and drawn tile by tile.
 */
#include "view/labels2/CMLabelTileGrid.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "sde/CSdeFont.h"

namespace sde {
namespace {

// One factory shared by every grid; while it is null, AddContourLabel adds nothing.
std::atomic<PFN_CONTOUR_LABEL_ITEM> g_contourFactory{nullptr};

}  // namespace

void CMLabelTile::DeleteItems() {
  for (unsigned i = 0; i < m_items.size(); ++i) delete m_items[i];
  m_items.remove_all();
  // Only m_items owns its pointers; those in m_second are dropped without being deleted.
  m_second.remove_all();
  Empty();
}

void CMLabelTile::Add(ILabelItem* item, int x, int y, int halfSide) {
  m_items.add(item);
  // An empty box starts at the extremes, so the first item sets all four sides.
  m_box.left = std::min(m_box.left, x - halfSide);
  m_box.top = std::min(m_box.top, y - halfSide);
  m_box.right = std::max(m_box.right, x + halfSide);
  m_box.bottom = std::max(m_box.bottom, y + halfSide);
}

void CMLabelTileGrid::SetContourItemFactory(PFN_CONTOUR_LABEL_ITEM factory) { g_contourFactory.store(factory); }

void CMLabelTileGrid::FreeTiles() {
  for (CMLabelTile* t : m_tiles) delete t;
  m_tiles.clear();
  m_nCols = m_nRows = 0;
}

void CMLabelTileGrid::Resize(int width, int height) {
  if (width == m_nWidth && height == m_nHeight) return;
  FreeTiles();
  m_nWidth = width;
  m_nHeight = height;
  // The size is already stored and the grid stays without tiles, so GetTile returns null and
  // AddItem deletes what it is given.
  if (width <= 0 || height <= 0) return;
  // Rounds up so a partial tile at the edge counts: 240 × 320 gives 2 columns and 3 rows.
  m_nCols = (width + kTile - 1) / kTile;
  m_nRows = (height + kTile - 1) / kTile;
  m_tiles.resize(static_cast<size_t>(m_nCols) * m_nRows);
  for (int i = 0; i < m_nCols; ++i) {
    for (int j = 0; j < m_nRows; ++j) {
      CMLabelTile* t = new CMLabelTile;
      t->m_rect = {kTile * i, kTile * j, kTile * i + kTile, kTile * j + kTile};
      m_tiles[static_cast<size_t>(i) * m_nRows + j] = t;
    }
  }
}

void CMLabelTileGrid::ClearAll() {
  for (CMLabelTile* t : m_tiles) t->DeleteItems();
}

CMLabelTile* CMLabelTileGrid::GetTile(int x, int y) {
  if (m_tiles.empty()) return nullptr;
  // Clamping follows the division: with 2 columns, x = 1000 gives 7, then 1; x = -300 gives -2,
  // then 0.
  const int col = std::min(std::max(x / kTile, 0), m_nCols - 1);
  const int row = std::min(std::max(y / kTile, 0), m_nRows - 1);
  return m_tiles[static_cast<size_t>(col) * m_nRows + row];
}

int CMLabelTileGrid::AddItem(int x, int y, ILabelItem* item, int halfSide) {
  if (!item) return 0;
  CMLabelTile* tile = GetTile(x, y);
  if (!tile) {
    delete item;
    return 0;
  }
  tile->Add(item, x, y, halfSide);
  return 1;
}

int CMLabelTileGrid::AddContourLabel(int x, int y, const ST_GEO_FONT& font, int elevation, int angle) {
  // Loaded once, so the null test and the call below use the same pointer even if the factory is
  // changed in between.
  PFN_CONTOUR_LABEL_ITEM factory = g_contourFactory.load();
  if (!factory || m_tiles.empty()) return 0;
  char text[16];
  // The cast keeps the low 16 bits as signed: 0xFFF4 prints "-12m". The longest text, "-32768m",
  // fits the buffer.
  std::snprintf(text, sizeof text, "%dm", static_cast<int>(static_cast<int16_t>(elevation)));
  ILabelItem* item = factory(CMString(text), x, y, angle, font);
  if (!item) return 0;
  return AddItem(x, y, item, 2 * font.nSize);
}

void CMLabelTileGrid::DrawAll(tagUIDRAW* target, int mapAngle) {
  CSdeFont::SetEvent(1);
  // Column by column, and within a tile in the order added.
  for (CMLabelTile* t : m_tiles) {
    for (unsigned i = 0; i < t->m_items.size(); ++i) {
      ILabelItem* item = t->m_items[i];
      if (item->CanDraw()) item->Draw(target, mapAngle);
    }
  }
  CSdeFont::SetEvent(0);
}

}  // namespace sde
