/*
 * CTerrainLayer.h — display layer 7, the terrain: its loader keeps one
 * CTerrainFile (with its tile cache) per file of the map data manager's
 * terrain list and brings each file's tiles up to date for the frame's
 * draw rectangle and scale; its drawer draws one file's relief (style
 * entry 0) and contours (entry 1) where the frame's layer order puts it.
 *
 * The loader rebuilds its files whenever the list's folder, ids or names
 * differ from the ones it built (checked at every load), so a rescan of the
 * terrain folder reaches the drawing; the list is read as a copy taken
 * under the manager's lock.  Visibility and z values are copied from the
 * list at every load.  A file that cannot be opened stays in the array and
 * is never drawn.
 *
 * The frame reaches the files through the three functions at the end
 * (terrain items of IFrameLayerDrawers); nothing is drawn in the 3-D view.
 *
 * Threads: the thread drawing the views (under the registry's and the
 * view's locks); the terrain list may be rescanned by another thread.
 */
#ifndef VIEW_TERRAIN_CTERRAINLAYER_H
#define VIEW_TERRAIN_CTERRAINLAYER_H

#include <string>
#include <vector>

#include "sde/CDspLayer.h"
#include "view/terrain/CTerrainFile.h"

namespace sde {

class CMapView;
class CMapData_TerrainMng;

class CTerrainTileLoader : public IDspLoader {
 public:
  CTerrainTileLoader();
  ~CTerrainTileLoader() override;

  /* BuildFiles, then UpdateFile for every file; 0 only when the file array
   * cannot be had (error EN_ERR_MEMORY). */
  int Load(const CDspLoadRequest& request, CMPtrList& blocks, CMPtrList& drawList,
           EnSysErrorCode& error) override;
  /* Brings the file array in line with the terrain list (see above). */
  int BuildFiles(EnSysErrorCode& error);
  /* A visible file whose extent meets the draw rectangle updates its tiles
   * for scale index (level − 1) and evicts the rest; any other file drops
   * all its tiles.  Returns 1. */
  int UpdateFile(CTerrainFile& file, const CDspLoadRequest& request);

  int GetFileCount() const { return m_count; }
  /* File i of the array, or null. */
  CTerrainFile* GetFile(int i) const { return i >= 0 && i < m_count ? &m_files[i] : nullptr; }

  /* Where the list and the scale table come from: null (the default) takes
   * the started engine's map data manager and style file. */
  void SetTerrainList(CMapData_TerrainMng* list) { m_list = list; }
  void SetScaleTable(const float* values, int count);

 private:
  void FreeFiles();
  CMapData_TerrainMng* List() const;
  const float* Scales(int* count) const;

  CTerrainFile* m_files;  // engine heap array of m_count
  int m_count;
  /* What the array was built from. */
  std::string m_folder;
  std::vector<std::pair<int, std::string>> m_built;
  CMapData_TerrainMng* m_list;
  std::vector<float> m_scales;
  bool m_ownScales;
};

class CTerrainDrawer : public IDspDrawer {
 public:
  explicit CTerrainDrawer(CTerrainTileLoader* loader) : m_loader(loader), m_pass(0) {}
  /* target: the CMapView.  Every file's relief (toggle 0) or contours
   * (toggle 1), as listed, stopping at a file whose drawing fails; then
   * the toggle flips.  Returns 1. */
  int Draw(void* target, CMPtrList& blocks, CMPtrList& drawList, int flag) override;
  /* One file over the draw list in its order: contours for entry 1, relief
   * for entry 0 (not in the 3-D view); stops when the view's stop flag is
   * set.  Returns 1. */
  int DrawFile(CMapView& view, CMPtrList& drawList, CTerrainFile& file);

 private:
  CTerrainTileLoader* m_loader;
  int m_pass;
};

/* Registers the factory of display map 7 and the contour label items
 * (done when the library loads). */
void RegisterTerrainLayerFactory();

/* The terrain items of a frame's layer list: the loader's files in array
 * order; an item is the CTerrainFile, null for a file that is hidden or
 * could not be opened; *z its z value. */
int GetTerrainItemCount(CDspLayer& terrain);
void* GetTerrainItem(CDspLayer& terrain, int index, int* z);
int DrawTerrainItem(CMapView& view, CDspLayer& terrain, void* item);

}  // namespace sde

#endif  // VIEW_TERRAIN_CTERRAINLAYER_H
