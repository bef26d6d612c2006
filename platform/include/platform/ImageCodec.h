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
 * reason.  The limits are the same for every picture the system loads
 * from its files (screens, map symbols, icon packs): ReadImageFile reads
 * such a file for the decoder, checking its header in its first bytes,
 * within the tighter limits of what the picture is where its reader knows
 * them (ImageFileLimits).  Decoding stops at the end of the rows: a PNG's
 * data after its last row is never inflated, a GIF's after its first frame
 * never decoded.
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
#include <vector>

#include "platform/Types.h"

namespace platform {

/* Largest image accepted: 16384 pixels a side and 16 M pixels in all
   (64 MB as RGBA; the largest picture a screen or a map layer shows is a
   few megapixels).  Larger ones are refused from their header. */
constexpr int kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t{16} << 20;
/* Largest picture file read (ReadImageFile). */
constexpr size_t kMaxImageFileBytes = size_t{64} << 20;

enum class ImageFormat { kUnknown, kPng, kJpeg, kGif, kBmp };

/* Why a picture could not be had. */
enum class ImageFailure {
  kNone,
  kMissing,     // no such file
  kNotAFile,    // the path is a folder
  kUnreadable,  // the file cannot be opened or read
  kTooLarge,    // beyond the limits above (the file, or the size it declares)
  kDamaged,     // not a picture of a known format, broken or truncated
};

/* Most pixels one byte of a format's coded data can yield: GIF's LZW gives
   at most 4096 pixels for a 12-bit code; PNG's deflate at most 1032 bytes
   for one, of 1-bit pixels.  0 (no useful bound) for JPEG (progressive
   end-of-band runs) and BMP, whose reader checks the file holds its rows. */
constexpr int64_t MaxPixelsPerByte(ImageFormat format) {
  return format == ImageFormat::kGif ? 4096 * 8 / 12 + 1 : format == ImageFormat::kPng ? 1032 * 8 : 0;
}

class PLATFORM_API ImageDecoder {
 public:
  ImageDecoder() = default;

  /* Recognises the format of the `size` bytes at `data` by content and
     reads the header.  comp 0 asks for the file's own components, 1 to 4
     for that many.  The bytes are not copied: they must stay until Decode
     returns.  False (with error()) for an unknown format, a broken header,
     an image above the limits, a size the bytes are far too few to hold
     (MaxPixelsPerByte) or a comp outside 0..4. */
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
  /* The kind of the last failure: kTooLarge for a size beyond the limits,
     kDamaged for anything else; kNone after a success. */
  ImageFailure failure() const { return failure_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  ImageFormat format_ = ImageFormat::kUnknown;
  int width_ = 0;
  int height_ = 0;
  int fileComp_ = 0;  // components the format's decoder delivers
  int comp_ = 0;
  std::string error_;
  ImageFailure failure_ = ImageFailure::kNone;
};

/* What a picture file may be, for its reader: a file above maxBytes is
   refused before any of it is read; one whose first bytes declare more
   than maxSide pixels a side (or more than kMaxImagePixels), or are no
   picture of a known format, is refused from those bytes, before the rest
   is read.  The defaults are the limits of every picture; a reader that
   knows what its picture is (a map symbol, the start-up picture) asks for
   less. */
struct ImageFileLimits {
  size_t maxBytes = kMaxImageFileBytes;
  int maxSide = kMaxImageSide;
};

/* Reads the whole picture file at a device path (Files.h) into bytes, for
   ImageDecoder, within limits.  kNone on success; else bytes is empty,
   error (when given) says why, and the answer tells a missing file, a
   folder, a file that cannot be read, one too large (its size, or the size
   its first bytes declare) and a damaged one (empty, or no picture by its
   first bytes) apart. */
PLATFORM_API ImageFailure ReadImageFile(LPCWSTR devicePath, std::vector<uint8_t>& bytes,
                                        std::string* error = nullptr,
                                        const ImageFileLimits& limits = ImageFileLimits());

}  // namespace platform

#endif /* PLATFORM_IMAGECODEC_H */
