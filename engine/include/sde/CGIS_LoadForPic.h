/*
 * CGIS_LoadForPic.h — junction images and expanded images (loader kind 7).
 *
 * The junction index "data.j1" (128-byte head, then the index, kept in
 * memory; offsets from the start of the index, little-endian):
 *
 *   0    4        block count B
 *   4    12 × B   {block number, entering-road count R, road entries offset},
 *                 ascending by block number
 *   ...  8 × R    {road key (top 15 bits: road number), packed word (bits
 *                 0-3 info count K, bits 4-31 infos offset)}, ascending
 *   ...  12 × K   _tagstImgInfo
 *
 * The index is used only when its head equals the road network's
 * ("data.a12") in the words at 8, 12 and the 16-bit words at 16, 18;
 * otherwise junction images are never looked up.  Counts and offsets are
 * checked against the index before use.  Pictures come from the packs
 * "data.j2" and "data.a2" (see mapdata/PictureBmp.h); the composed 24-bit
 * picture is scaled into the target by DrawExpandImage / DrawCrossImage
 * (sde/PictureResample.h), or by a hook when one is set
 * (SetPictureDrawHook).
 *
 * Threads: no lock; drawing (GUI thread) and routing do not call it at the
 * same time.
 */
#ifndef SDE_CGIS_LOADFORPIC_H
#define SDE_CGIS_LOADFORPIC_H

#include <cstdint>

#include "fonts/tagUIDRAW.h"
#include "sde/CMFile.h"
#include "sde/CMMapPtrToPtr.h"
#include "sde/GeoTypes.h"
#include "sde/IGIS_Tool.h"
#include "sde/_tagOUID.h"

namespace sde {

class CMapDataMng;
struct stPicture;

/* Junction-image info: leaving road number, background and arrow entry
 * indices of data.j2. */
struct _tagstImgInfo {
  uint16_t nOutRoad;
  uint16_t nReserved;
  uint32_t nJunctionId;
  uint32_t nArrowId;
};

/* Draws a composed 24-bit picture into `rect` of `target`: mode −1 scaled
 * (expanded image), else the cross-image view mode.  1 when drawn. */
typedef int (*PFN_DRAW_PICTURE)(tagUIDRAW* target, const tagRECT_I& rect, const tagUIDRAW& picture, int mode);

class CGIS_LoadForPic : public IGIS_Tool {
 public:
  explicit CGIS_LoadForPic(CMapDataMng* owner);
  ~CGIS_LoadForPic() override;

  /* The info for going from `in` to `out`, or null. */
  const _tagstImgInfo* GetImgInfo(_tagOUID in, _tagOUID out);
  /* Kind 0: entry `id` of data.j2; else expanded image `id` of data.a2.
   * A picture buffer (BMP at byte 2) freed with ReleaseExpandImg, or null. */
  unsigned char* GetExpandImgByID(int id, int kind);
  int DrawExpandImgById(tagUIDRAW* target, tagRECT_I rect, int background, int arrow, int kind);
  int DrawCrossImg(tagUIDRAW* target, tagRECT_I rect, int background, int arrow, int kind, int mode);
  /* 1 with the picture's BMP width and height, else 0. */
  int GetCrossImgSizeById(int id, int kind, int& width, int& height);
  /* The composed 24-bit picture (stored row order, rows padded to 4 bytes)
   * of a background and an arrow; pixels on the engine heap, freed by the
   * caller.  0 when either cannot be loaded or converted. */
  int ComposeImage(int background, int arrow, int kind, tagUIDRAW& picture);
  /* Frees the junction index so the next lookup reads it again. */
  void SetFinishImgInfo();
  /* Closes both pack files; the next request opens them again. */
  void ReleaseFileRecord();
  static void ReleaseExpandImg(unsigned char* buffer);

  /* Sets (or with null removes) a drawing that replaces the resampler. */
  static void SetPictureDrawHook(PFN_DRAW_PICTURE hook);

 private:
  bool ReadIndex();
  void CheckGeneration();
  stPicture LoadPicture(int id, int kind);
  bool CreatePicToBlock();
  int Draw(tagUIDRAW* target, const tagRECT_I& rect, int background, int arrow, int kind, int mode);

  CMapDataMng* m_pOwner;
  CMFile m_expandFile;  // national mode's data.a2, or the last base-map block map's
  int m_nExpandRow;     // row of m_expandFile in base-map mode (−1 none)
  CMFile m_junctionFile;
  unsigned char* m_pIndex;  // null, the index, or kNoIndex
  uint32_t m_nIndexSize;
  int m_nLastBlock;  // entry index of the cached block, or −1
  CMMapPtrToPtr m_picToBlock;
  unsigned m_nGeneration;
};

/* Registers (or removes) loader kind 7 with the loader container. */
void RegisterPictureLoaders();
void UnregisterPictureLoaders();

}  // namespace sde

#endif  // SDE_CGIS_LOADFORPIC_H
