/*
 * ImageCodec.h — the one decoder of picture files (PNG, JPEG, GIF, BMP) for
 * the whole system: the platform's imaging (Imaging.h) and the engine's
 * images decode through it.
 *
 * PNG goes through libpng, JPEG through libjpeg-turbo, GIF through giflib
 * (first frame), BMP through a small reader of our own (uncompressed 1, 4,
 * 8, 16, 24 and 32 bits, bit-field masks; RLE is refused).  Every image is
 * checked against the size limits below from its header, before any pixel
 * memory is taken, and every broken or truncated file is refused with a
 * reason.
 *
 * Units and encodings: pixels are 8 bits a component, rows top first,
 * components interleaved: 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA (straight
 * alpha).  The file's own components are: PNG as stored (a tRNS chunk adds
 * alpha, a palette gives 3, or 4 with tRNS, 16-bit samples keep their high
 * byte); JPEG 1 for grey, else 3 (CMYK is turned into RGB); GIF 4; BMP 3, or
 * 4 when it has an alpha mask (an alpha that is 0 everywhere reads as 255).
 * A requested count converts: grey = (77 R + 150 G + 29 B) >> 8 (a JPEG's
 * own luma for a colour JPEG), alpha added as 255, dropped when not asked.
 *
 * Threads: a decoder is a plain value; one thread at a time.  Different
 * decoders may run on different threads.
 */
#ifndef PLATFORM_IMAGECODEC_H
#define PLATFORM_IMAGECODEC_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Types.h"

namespace platform {

/* Largest image accepted: 16384 pixels a side and 64 M pixels in all
   (256 MB as RGBA).  Larger ones are refused from their header. */
constexpr int kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t{64} << 20;

enum class ImageFormat { kUnknown, kPng, kJpeg, kGif, kBmp };

class PLATFORM_API ImageDecoder {
 public:
  ImageDecoder() = default;

  /* Recognises the format of the `size` bytes at `data` by content and
     reads the header.  comp 0 asks for the file's own components, 1 to 4
     for that many.  The bytes are not copied: they must stay until Decode
     returns.  False (with error()) for an unknown format, a broken header,
     an image above the limits or a comp outside 0..4. */
  bool Open(const void* data, size_t size, int comp = 0);

  ImageFormat format() const { return format_; }
  int width() const { return width_; }
  int height() const { return height_; }
  /* Components of the pixels Decode writes. */
  int comp() const { return comp_; }
  /* width × height × comp. */
  size_t bytes() const { return static_cast<size_t>(width_) * height_ * comp_; }

  /* Decodes the opened image into out, which holds bytes() bytes.  False
     (with error()) when the data is broken or truncated; out is then
     partly written. */
  bool Decode(uint8_t* out);

  /* Why the last call failed ("" after a success). */
  const std::string& error() const { return error_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  ImageFormat format_ = ImageFormat::kUnknown;
  int width_ = 0;
  int height_ = 0;
  int fileComp_ = 0;  // components the format's decoder delivers
  int comp_ = 0;
  std::string error_;
};

}  // namespace platform

#endif /* PLATFORM_IMAGECODEC_H */
