/*
 * CMImage.h — a decoded image of the engine (map icons, pictures): pixels
 * row by row, top row first, components interleaved as the decoder gives
 * them (1 grey, 2 grey + alpha, 3 RGB, 4 RGBA; 8 bits each).
 *
 * Reads and decodes JPEG, PNG, BMP and GIF files or memory through the
 * platform's picture reader (platform/ImageCodec.h), with the limits of
 * every picture the system loads: files above 64 MiB, images above 16384
 * pixels a side or 16 M pixels, and sizes the file is far too short to
 * hold are refused before memory is taken for their pixels.  Paths are
 * code page 936 device paths of at most 259 characters.  Decoded pixels
 * come from the system heap, copies from the engine heap; both are
 * released through the engine heap's free entry.
 *
 * Threads: one thread at a time per object.
 */
#ifndef SDE_CMIMAGE_H
#define SDE_CMIMAGE_H

#include "platform/ImageCodec.h"
#include "sde/EngineHeap.h"

namespace sde {

class CMImage : public CMHeapObject {
 public:
  CMImage()
      : m_pBuf(nullptr), m_nWidth(0), m_nHeight(0), m_nComp(0), m_nCapacity(0),
        m_eFailure(platform::ImageFailure::kNone), m_nMaxSide(0) {}
  virtual ~CMImage() { Free(); }
  CMImage(const CMImage&) = delete;
  CMImage& operator=(const CMImage&) = delete;

  /* Frees the old pixels and decodes the file.  The components field on
   * entry is the requested count (0 keeps the file's); on success width,
   * height and components describe the new pixels.  Non-zero on
   * success. */
  int LoadFromFile(const char* path);
  /* Tries folder + name + ".bmp", then ".png", then ".jpg" (plain
   * concatenation); 1 on the first success, else 0 (the failure is the
   * first existing file's, kMissing when none exists). */
  int LoadFromFile(const char* folder, const char* name);
  /* The same from an encoded image in memory of `length` bytes. */
  int LoadFromMemory(const unsigned char* data, int length);

  /* Copies the other image's size, components and pixels into this one's
   * buffer (a working copy made by Clone); a buffer too small for them is
   * replaced by one from the engine heap, and when that cannot be had the
   * image stays unchanged.  A null or pixel-less source changes nothing. */
  CMImage& operator=(const CMImage* other);
  /* A new image with its own copy of the pixels; null when memory runs
   * out. */
  CMImage* Clone() const;

  unsigned char* GetImgBuf() const { return m_pBuf; }
  int GetImgWidth() const { return m_nWidth; }
  int GetImgHeight() const { return m_nHeight; }
  int GetImgComp() const { return m_nComp; }
  void SetImgComp(int comp) { m_nComp = comp; }
  /* The largest width and height the next loads take, in pixels: a
   * picture declaring more is refused from its header (kTooLarge) before
   * memory is taken for its pixels.  0 (the default): only the limits of
   * every picture. */
  void SetMaxSide(int side) { m_nMaxSide = side; }
  /* Why the last load failed (missing, a folder, unreadable, too large,
   * damaged); kNone after a success. */
  platform::ImageFailure GetLoadFailure() const { return m_eFailure; }

 private:
  void Free();
  int Decode(const unsigned char* data, int length);

  unsigned char* m_pBuf;
  int m_nWidth;
  int m_nHeight;
  int m_nComp;
  /* Bytes the pixel buffer holds (never written past). */
  long m_nCapacity;
  platform::ImageFailure m_eFailure;
  int m_nMaxSide;
};

}  // namespace sde

#endif  // SDE_CMIMAGE_H
