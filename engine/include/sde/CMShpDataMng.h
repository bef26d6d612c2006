/*
 * CMShpDataMng.h — shapefiles shown as data layers.  The shape-data
 * manager (a member of the map-data tool, CMapDataMng::GetShpDataMng)
 * takes a ".shp" path, makes sure the shape-data file of the same name
 * with the extension ".mbk" is complete (converting the shapefile when it
 * is not) and attaches a CMShpDataLoader to a new data layer.  The loader
 * reads, for each view rectangle, the quadtree nodes of the file that meet
 * it and turns their blocks into features of the layer, one block per
 * node id.  Part of the engine's exported interface; the program does not
 * call it.
 *
 * Units: map rectangles and points in 1e-5 degree.  Paths are device paths
 * in code page 936.  When the controller's map-encrypt flag is set, the
 * extent and node rectangles are converted into the offset datum and every
 * point gets its stored delta.
 * Threads: no lock; layers load on the drawing path.
 */
#ifndef SDE_CMSHPDATAMNG_H
#define SDE_CMSHPDATAMNG_H

#include <cstdint>

#include "sde/CMDataLayer.h"
#include "sde/CMDataLoader.h"
#include "sde/CVlFile.h"
#include "sde/EngineHeap.h"
#include "sde/GeoTypes.h"

namespace sde {

class CSDEControler;
class CMDataLayerMng;
namespace shpfmt {
struct Layout;
struct Node;
}  // namespace shpfmt

/* Converts shpPath into the shape-data file mbkPath (replacing it only
 * when the new one is complete): 0, or −1 when the conversion failed (no
 * output, no working files left).  Conversions may run on several threads
 * at once. */
int ConvertShpFile(char* shpPath, char* mbkPath);

class CMShpDataLoader : public CMDataLoader {
 public:
  CMShpDataLoader(int mapEncrypt);
  ~CMShpDataLoader() override;

  /* Opens a shape-data file and reads its fixed part; 0 when it cannot be
   * opened or is not a sound shape-data file. */
  int Open(const char* mbkPath);
  /* Gives the layer its range and field schema; the layer keeps this
   * loader. */
  void AttachLayer(CMDataLayer* layer);
  /* Loads the nodes meeting rect into the layer (each node's features
   * under its node id); 1.  Nodes whose block is damaged stay empty. */
  int Load(ST_GEO_RECT rect, int level) override;
  /* The node ids loaded by the last Load. */
  void GetLoadBlock(int*& ids, int& count) override;

  enMFeaType GetFeaType() const { return m_eFeaType; }
  ST_GEO_RECT GetExtent() const { return m_rtExtent; }

 private:
  ST_GEO_RECT ToMapDatum(ST_GEO_RECT r) const;
  /* Inflates and checks a node's block and adds its features to the layer
   * under the node id; nothing when any check fails. */
  void LoadBlock(int id, const shpfmt::Node& node);

  CVlFile m_file;
  enMFeaType m_eFeaType;
  CMDataLayer* m_pLayer;
  int* m_pIds;
  int m_nIds;
  int m_nIdCapacity;
  shpfmt::Layout* m_pLayout;
  ST_GEO_RECT m_rtExtent;  // in the map's datum
  unsigned long m_nFileLength;
  int m_bEncrypt;
};

class CMShpDataMng : public CMHeapObject {
 public:
  /* control: the map-encrypt flag (null: never); layers: where the layers
   * are created. */
  CMShpDataMng(CSDEControler* control, CMDataLayerMng* layers);

  /* A new data layer over the shape-data file of the ".shp" path shpPath,
   * converted first when missing or incomplete; null for a null path, one
   * not ending in ".shp", a failed conversion or an unusable file. */
  CMDataLayer* SetFilePath(const char* shpPath);
  /* SetFilePath for every entry of the folder; 1. */
  int SetFileFolder(const char* folder);

 private:
  /* 1 when the file is a complete shape-data file; an incomplete one is
   * not deleted (a new conversion replaces it). */
  int CheckFile(const char* mbkPath);

  CSDEControler* m_pControl;
  CMDataLayerMng* m_pLayers;
};

}  // namespace sde

#endif  // SDE_CMSHPDATAMNG_H
