/*
 * Imaging.h — decoding image files (PNG, BMP, JPEG, GIF) and drawing them
 * with their alpha into a device context.
 *
 * Takes the place of the device's imaging component: the GUI framework's
 * image functions decode the start-up picture and the resource library's PNG
 * images with it, and the resource manager turns images into 32-bit bitmaps.
 *
 * Units and encodings: pixels are kept as straight (not premultiplied) RGBA,
 * 8 bits a channel, top row first; a GIF gives its first frame.  Draw scales
 * with bilinear filtering and composites source-over with the image's alpha;
 * the target DC's clipping applies.  Files are device paths (Files.h).
 *
 * Threads: an Image is a plain value; one thread at a time.
 */
#ifndef PLATFORM_IMAGING_H
#define PLATFORM_IMAGING_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ImageCodec.h"
#include "platform/Types.h"

namespace platform {

class PLATFORM_API Image {
 public:
  Image() = default;

  /* Decodes a whole file (ImageCodec.h, ReadImageFile); false (image left
     empty) when the file cannot be read or is not an image of a known
     format.  Images beyond the decoder's limits (16384 pixels a side, 16 M
     pixels), and GIF or PNG files too short for the size they declare, are
     refused before their pixels are allocated. */
  bool LoadFile(LPCWSTR devicePath);
  /* The same within the limits of what the picture is (ImageCodec.h): a
     file larger, or declaring a larger picture, is refused unread. */
  bool LoadFile(LPCWSTR devicePath, const ImageFileLimits& limits);
  bool LoadMemory(const void* data, size_t size);
  void Clear();

  bool empty() const { return width_ == 0; }
  int width() const { return width_; }
  int height() const { return height_; }
  /* True when some pixel is not fully opaque. */
  bool hasAlpha() const { return hasAlpha_; }
  /* width × height × 4 bytes: R, G, B, A. */
  const std::vector<uint8_t>& rgba() const { return rgba_; }
  /* Why the last load failed ("" after a success). */
  const std::string& error() const { return error_; }
  /* The kind of the last load's failure (missing, a folder, unreadable,
     too large, damaged); kNone after a success. */
  ImageFailure failure() const { return failure_; }

  /* Draws the source part src (whole image when null) scaled into dst of the
     DC.  FALSE when the image is empty or the DC is not valid. */
  BOOL Draw(HDC hdc, const RECT& dst, const RECT* src = nullptr) const;

  /* A top-down 32-bit DIB section of the image with premultiplied alpha,
     ready for AlphaBlend with AC_SRC_ALPHA; null when empty.  The caller
     deletes it (DeleteObject). */
  HBITMAP CreateBitmap32() const;

 private:
  int width_ = 0;
  int height_ = 0;
  bool hasAlpha_ = false;
  std::vector<uint8_t> rgba_;
  std::string error_;
  ImageFailure failure_ = ImageFailure::kNone;
};

}  // namespace platform

#endif /* PLATFORM_IMAGING_H */
