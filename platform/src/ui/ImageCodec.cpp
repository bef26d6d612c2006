// Picture decoding over libpng, libjpeg-turbo and giflib, and a BMP reader
// of our own; see platform/ImageCodec.h.
//
// Invariants:
//  1. No pixel memory is taken before the header's size has passed the
//     limits (Open), and Decode checks again that the header it reads is the
//     one Open accepted.
//  2. Each decoder writes rows in its own component count and converts
//     them into the caller's buffer (ConvertRow, RowSink); nothing is
//     written past width × height × comp bytes.
//  3. libpng and libjpeg report errors by longjmp: the functions that call
//     setjmp hold only objects declared before it, and the callbacks that
//     jump hold none (nor take memory: the room for an interlaced PNG is
//     taken before libpng runs).
//  4. Work is bounded by the file, never by what its data inflates to: a
//     PNG is inflated only as far as its last row, and its ancillary
//     chunks are passed over unread.

#include "platform/ImageCodec.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which needs FILE
#include <cstring>
#include <vector>
// platform/Types.h already names INT32 (as int32_t); libjpeg's public
// structures do not use that type, so its own typedef is skipped.
#define XMD_H
#include <jerror.h>
#include <jpeglib.h>

#include "platform/Files.h"
#include "platform/Kernel.h"

namespace platform {

namespace {

/* ---- Size limits and component conversion ----------------------------- */

// How every refusal for size begins (ImageDecoder::failure tells it apart).
constexpr char kTooLargeWhy[] = "image too large";

bool CheckSize(int64_t w, int64_t h, std::string* error) {
  if (w < 1 || h < 1) {
    *error = "image has no pixels";
    return false;
  }
  if (w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels) {
    char text[160];
    std::snprintf(text, sizeof text, "%s: %lld x %lld (at most %d a side and %lld M pixels)", kTooLargeWhy,
                  static_cast<long long>(w), static_cast<long long>(h), kMaxImageSide,
                  static_cast<long long>(kMaxImagePixels >> 20));
    *error = text;
    return false;
  }
  return true;
}

inline uint8_t Luma(unsigned r, unsigned g, unsigned b) {
  return static_cast<uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
}

/* Converts w pixels of `from` components at src into `to` components at
   dst.  src and dst may be the same row: widening runs from the right end,
   narrowing from the left, so no pixel is overwritten before it is read. */
void ConvertRow(const uint8_t* src, int from, uint8_t* dst, int to, int w) {
  if (from == to) {
    if (src != dst) std::memmove(dst, src, static_cast<size_t>(w) * from);
    return;
  }
  auto one = [&](int i) {
    const uint8_t* s = src + static_cast<size_t>(i) * from;
    uint8_t r, g, b, a = 255;
    if (from <= 2) {
      r = g = b = s[0];
      if (from == 2) a = s[1];
    } else {
      r = s[0];
      g = s[1];
      b = s[2];
      if (from == 4) a = s[3];
    }
    uint8_t* d = dst + static_cast<size_t>(i) * to;
    if (to <= 2) {
      d[0] = from <= 2 ? r : Luma(r, g, b);
      if (to == 2) d[1] = a;
    } else {
      d[0] = r;
      d[1] = g;
      d[2] = b;
      if (to == 4) d[3] = a;
    }
  };
  if (to > from) {
    for (int i = w - 1; i >= 0; --i) one(i);
  } else {
    for (int i = 0; i < w; ++i) one(i);
  }
}

/* Where a decoder puts its rows (in `from` components) and how they reach
   the caller's buffer (in `to` components). */
class RowSink {
 public:
  RowSink(uint8_t* out, int w, int from, int to) : out_(out), w_(w), from_(from), to_(to) {
    if (from > to) scratch_.resize(static_cast<size_t>(w) * from);
  }
  /* Room for row y in the decoder's components. */
  uint8_t* Row(int y) { return from_ > to_ ? scratch_.data() : Out(y); }
  /* Row y is complete. */
  void Put(int y) { ConvertRow(Row(y), from_, Out(y), to_, w_); }

 private:
  uint8_t* Out(int y) { return out_ + static_cast<size_t>(y) * w_ * to_; }
  uint8_t* out_;
  int w_, from_, to_;
  std::vector<uint8_t> scratch_;
};

/* ---- PNG ---------------------------------------------------------------- */

constexpr size_t kWhySize = 200;  // room for a library's message

struct PngState {
  const uint8_t* data;
  size_t size;
  size_t pos;
  char message[160];
};

void PngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* st = static_cast<PngState*>(png_get_io_ptr(png));
  if (n > st->size - st->pos) png_error(png, "truncated file");
  std::memcpy(out, st->data + st->pos, n);
  st->pos += n;
}

void PngError(png_structp png, png_const_charp message) {
  auto* st = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(st->message, sizeof st->message, "%s", message ? message : "error");
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

/* The limits every PNG is read under.  Only the chunks the pixels need are
   read (IHDR, PLTE, tRNS, IDAT, IEND): text, profiles and every other
   chunk are passed over unread, so none of them can inflate anything. */
void PngLimits(png_structp png, bool decoding) {
  // Open checks the size itself (to say why); Decode lets libpng hold it too.
  if (decoding)
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  else
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_set_chunk_malloc_max(png, 16u << 20);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
}

/* A decode in progress: libpng's progressive reader hands over each row as
   its data arrives.  Once the last row is complete, libpng inflates at most
   one row's worth more: compressed data after the rows (however much it
   would inflate to) is passed over, never inflated. */
struct PngRows {
  int w, h, comp;  // what Open found
  int to;
  uint8_t* out;
  uint8_t* whole;  // an interlaced image, in the decoder's components; else null
  int lastPass;    // the pass that brings the last row: 6 interlaced, else 0
  bool done;       // the last row arrived
  bool ended;      // the end chunk was read
};

void PngInfo(png_structp png, png_infop info) {
  auto* r = static_cast<PngRows*>(png_get_progressive_ptr(png));
  png_uint_32 pw = 0, ph = 0;
  int depth = 0, type = 0, interlace = 0;
  png_get_IHDR(png, info, &pw, &ph, &depth, &type, &interlace, nullptr, nullptr);
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (depth == 16) png_set_strip_16(png);  // keeps the high byte
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (trns) png_set_tRNS_to_alpha(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int from = png_get_channels(png, info);
  if (static_cast<int>(pw) != r->w || static_cast<int>(ph) != r->h || from != r->comp ||
      png_get_rowbytes(png, info) != static_cast<size_t>(pw) * from ||
      (interlace != PNG_INTERLACE_NONE) != (r->whole != nullptr))
    png_error(png, "header changed");
}

/* With interlace handling, every pass calls once for each image row (y),
   with null for a row the pass brings nothing to; an interlaced image ends
   with row h - 1 of pass 6, a plain one with row h - 1 of pass 0. */
void PngRow(png_structp png, png_bytep row, png_uint_32 y, int pass) {
  auto* r = static_cast<PngRows*>(png_get_progressive_ptr(png));
  if (r->done || y >= static_cast<png_uint_32>(r->h)) return;
  if (row) {
    if (r->whole)
      png_progressive_combine_row(png, r->whole + static_cast<size_t>(y) * r->w * r->comp, row);
    else
      ConvertRow(row, r->comp, r->out + static_cast<size_t>(y) * r->w * r->to, r->to, r->w);
  }
  if (pass == r->lastPass && y == static_cast<png_uint_32>(r->h) - 1) r->done = true;
}

void PngEnd(png_structp png, png_infop) { static_cast<PngRows*>(png_get_progressive_ptr(png))->ended = true; }

/* The format runners share one shape.  With out null they read the header
   only: the size into w and h and the file's own components into comp.
   With out, they decode into it in `to` components; w, h and comp are then
   what Open found, and the header must still say so.  The Core functions
   hold libpng's and libjpeg's setjmp and report through `why`. */
bool PngCore(const uint8_t* data, size_t size, int* w, int* h, int* comp, uint8_t* out, int to, char* why) {
  PngState st{data, size, 0, ""};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::snprintf(why, kWhySize, "%s", "out of memory");
    return false;
  }
  // The interlace method is the IHDR's last byte; the first chunk is the
  // IHDR (libpng refuses anything else), so room for an interlaced image is
  // taken here, outside libpng's callbacks.
  std::vector<uint8_t> whole;
  if (out && size > 28 && data[28] != 0) whole.resize(static_cast<size_t>(*w) * *h * *comp);
  PngRows rows{};
  rows.w = *w;
  rows.h = *h;
  rows.comp = *comp;
  rows.to = to;
  rows.out = out;
  rows.whole = whole.empty() ? nullptr : whole.data();
  rows.lastPass = rows.whole ? 6 : 0;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::snprintf(why, kWhySize, "%s", st.message);
    return false;
  }
  PngLimits(png, out != nullptr);
  if (!out) {
    png_set_read_fn(png, &st, PngRead);
    png_read_info(png, info);
    png_uint_32 pw = 0, ph = 0;
    int depth = 0, type = 0;
    png_get_IHDR(png, info, &pw, &ph, &depth, &type, nullptr, nullptr, nullptr);
    // Before any row buffer is sized from the header.
    *w = static_cast<int>(std::min<png_uint_32>(pw, 0x7fffffff));
    *h = static_cast<int>(std::min<png_uint_32>(ph, 0x7fffffff));
    const bool alpha = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    *comp = ((type & PNG_COLOR_MASK_COLOR) ? 3 : 1) + (alpha ? 1 : 0);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
  }
  png_set_progressive_read_fn(png, &rows, PngInfo, PngRow, PngEnd);
  // The whole file in one go: after the last row libpng only checks the
  // rest of the chunks' sums up to the end chunk, which a file must have.
  png_process_data(png, info, const_cast<png_bytep>(data), size);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!rows.done || !rows.ended) {
    std::snprintf(why, kWhySize, "%s", rows.done ? "no end chunk" : "not enough image data");
    return false;
  }
  if (rows.whole)
    for (int y = 0; y < *h; ++y)
      ConvertRow(rows.whole + static_cast<size_t>(y) * *w * *comp, *comp,
                 out + static_cast<size_t>(y) * *w * to, to, *w);
  return true;
}

bool PngRun(const uint8_t* data, size_t size, int* w, int* h, int* comp, uint8_t* out, int to,
            std::string* error) {
  char why[kWhySize] = "";
  if (PngCore(data, size, w, h, comp, out, to, why)) return true;
  *error = std::string("PNG: ") + why;
  return false;
}

/* ---- JPEG --------------------------------------------------------------- */

struct JpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr c) {
  auto* e = reinterpret_cast<JpegError*>(c->err);
  (*c->err->format_message)(c, e->message);
  std::longjmp(e->jump, 1);
}

/* Warnings are kept quiet, except that data ending before the picture does
   is a broken file, not a picture with grey rows. */
void JpegMessage(j_common_ptr c, int level) {
  if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) {
    auto* e = reinterpret_cast<JpegError*>(c->err);
    std::snprintf(e->message, sizeof e->message, "premature end of data");
    std::longjmp(e->jump, 1);
  }
}

/* A progressive file can hold thousands of tiny scans that each cost a pass
   over the whole image; real encoders write a dozen. */
void JpegProgress(j_common_ptr c) {
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number > 500) {
    auto* e = reinterpret_cast<JpegError*>(c->err);
    std::snprintf(e->message, sizeof e->message, "too many scans");
    std::longjmp(e->jump, 1);
  }
}

/* CMYK as Adobe writes it (inverted) to RGB. */
inline uint8_t Blend(unsigned x, unsigned y) {
  const unsigned t = x * y + 128;
  return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

bool JpegCore(const uint8_t* data, size_t size, int* w, int* h, int* comp, uint8_t* out, int to, char* why) {
  jpeg_decompress_struct cinfo;
  JpegError jerr;
  jpeg_progress_mgr progress{};
  std::vector<uint8_t> row;  // decoder's row: CMYK, or narrower than asked
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.pub.error_exit = JpegErrorExit;
  jerr.pub.emit_message = JpegMessage;
  jerr.message[0] = '\0';
  if (setjmp(jerr.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::snprintf(why, kWhySize, "%s", jerr.message);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  if (!out) {
    *w = static_cast<int>(std::min<JDIMENSION>(cinfo.image_width, 0x7fffffff));
    *h = static_cast<int>(std::min<JDIMENSION>(cinfo.image_height, 0x7fffffff));
    *comp = grey ? 1 : 3;
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  if (static_cast<int>(cinfo.image_width) != *w || static_cast<int>(cinfo.image_height) != *h ||
      (grey ? 1 : 3) != *comp) {
    jpeg_destroy_decompress(&cinfo);
    std::snprintf(why, kWhySize, "%s", "header changed");
    return false;
  }
  // A colour picture asked for in grey takes the file's own luma.
  int from = 3;
  if (cmyk) {
    cinfo.out_color_space = JCS_CMYK;
  } else if (grey || to <= 2) {
    cinfo.out_color_space = JCS_GRAYSCALE;
    from = 1;
  } else {
    cinfo.out_color_space = JCS_RGB;
  }
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.mem->max_memory_to_use = 1024L << 20;
  progress.progress_monitor = JpegProgress;
  cinfo.progress = &progress;
  jpeg_start_decompress(&cinfo);
  const int decoded = cmyk ? 4 : from;
  if (cinfo.output_width != static_cast<JDIMENSION>(*w) || cinfo.output_components != decoded) {
    jpeg_destroy_decompress(&cinfo);
    std::snprintf(why, kWhySize, "%s", "unexpected output");
    return false;
  }
  if (cmyk || from > to) row.resize(static_cast<size_t>(*w) * decoded);
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = static_cast<int>(cinfo.output_scanline);
    uint8_t* dst = out + static_cast<size_t>(y) * *w * to;
    JSAMPROW line = row.empty() ? dst : row.data();
    if (jpeg_read_scanlines(&cinfo, &line, 1) != 1) {
      jpeg_destroy_decompress(&cinfo);
      std::snprintf(why, kWhySize, "%s", "no scanline");
      return false;
    }
    if (cmyk) {
      for (int x = 0; x < *w; ++x) {
        const uint8_t* p = &row[static_cast<size_t>(x) * 4];
        row[static_cast<size_t>(x) * 3 + 0] = Blend(p[0], p[3]);
        row[static_cast<size_t>(x) * 3 + 1] = Blend(p[1], p[3]);
        row[static_cast<size_t>(x) * 3 + 2] = Blend(p[2], p[3]);
      }
    }
    ConvertRow(line, from, dst, to, *w);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

bool JpegRun(const uint8_t* data, size_t size, int* w, int* h, int* comp, uint8_t* out, int to,
             std::string* error) {
  char why[kWhySize] = "";
  if (JpegCore(data, size, w, h, comp, out, to, why)) return true;
  *error = std::string("JPEG: ") + why;
  return false;
}

/* ---- GIF ---------------------------------------------------------------- */

struct GifSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

int GifRead(GifFileType* gif, GifByteType* out, int n) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  const size_t k = std::min(static_cast<size_t>(n < 0 ? 0 : n), src->size - src->pos);
  std::memcpy(out, src->data + src->pos, k);
  src->pos += k;
  return static_cast<int>(k);
}

struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int err = 0;
    if (gif) DGifCloseFile(gif, &err);
  }
};

std::string GifMessage(int code) {
  const char* text = GifErrorString(code);
  return std::string("GIF: ") + (text ? text : "error");
}

/* The first frame on the logical screen: pixels the frame leaves uncovered
   take the background colour when the file names one (index above 0),
   else stay transparent; transparent pixels of the frame are (0, 0, 0, 0). */
bool GifRun(const uint8_t* data, size_t size, int* w, int* h, int* comp, uint8_t* out, int to,
            std::string* error) {
  GifSource src{data, size, 0};
  int err = 0;
  GifCloser file{DGifOpen(&src, GifRead, &err)};
  GifFileType* gif = file.gif;
  if (!gif) {
    *error = GifMessage(err);
    return false;
  }
  if (!out) {
    *w = gif->SWidth;
    *h = gif->SHeight;
    *comp = 4;
    return true;
  }
  if (gif->SWidth != *w || gif->SHeight != *h) {
    *error = "GIF: header changed";
    return false;
  }
  uint8_t background[4] = {0, 0, 0, 0};
  if (gif->SBackGroundColor > 0) {
    background[3] = 255;
    const ColorMapObject* map = gif->SColorMap;
    if (map && gif->SBackGroundColor < map->ColorCount) {
      background[0] = map->Colors[gif->SBackGroundColor].Red;
      background[1] = map->Colors[gif->SBackGroundColor].Green;
      background[2] = map->Colors[gif->SBackGroundColor].Blue;
    }
  }
  int transparent = -1;
  RowSink sink(out, *w, 4, to);
  auto fill = [&](uint8_t* row, int from, int count) {
    for (int x = from; x < from + count; ++x) std::memcpy(row + static_cast<size_t>(x) * 4, background, 4);
  };
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
      *error = GifMessage(gif->Error);
      return false;
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) {
        *error = GifMessage(gif->Error);
        return false;
      }
      // Graphic control: flags, delay (2 bytes), transparent index.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) transparent = (ext[1] & 1) ? ext[4] : -1;
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) {
          *error = GifMessage(gif->Error);
          return false;
        }
      }
      continue;
    }
    if (type == TERMINATE_RECORD_TYPE) {
      *error = "GIF: no image";
      return false;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) {
      *error = "GIF: unknown record";
      return false;
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR) {
      *error = GifMessage(gif->Error);
      return false;
    }
    const GifImageDesc& frame = gif->Image;
    if (frame.Left < 0 || frame.Top < 0 || frame.Width < 0 || frame.Height < 0 ||
        frame.Left + frame.Width > *w || frame.Top + frame.Height > *h) {
      *error = "GIF: frame outside the screen";
      return false;
    }
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!map) {
      *error = "GIF: no colour table";
      return false;
    }
    for (int y = 0; y < *h; ++y) {
      if (y >= frame.Top && y < frame.Top + frame.Height) continue;
      fill(sink.Row(y), 0, *w);
      sink.Put(y);
    }
    std::vector<GifPixelType> line(static_cast<size_t>(frame.Width) + 1);
    auto putLine = [&](int j) -> bool {
      if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) {
        *error = GifMessage(gif->Error);
        return false;
      }
      const int y = frame.Top + j;
      uint8_t* row = sink.Row(y);
      fill(row, 0, frame.Left);
      fill(row, frame.Left + frame.Width, *w - frame.Left - frame.Width);
      for (int x = 0; x < frame.Width; ++x) {
        uint8_t* p = row + static_cast<size_t>(frame.Left + x) * 4;
        const int index = line[x];
        if (index == transparent || index >= map->ColorCount) {
          p[0] = p[1] = p[2] = p[3] = 0;
        } else {
          p[0] = map->Colors[index].Red;
          p[1] = map->Colors[index].Green;
          p[2] = map->Colors[index].Blue;
          p[3] = 255;
        }
      }
      sink.Put(y);
      return true;
    };
    if (frame.Interlace) {
      static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int j = kStart[pass]; j < frame.Height; j += kStep[pass])
          if (!putLine(j)) return false;
    } else {
      for (int j = 0; j < frame.Height; ++j)
        if (!putLine(j)) return false;
    }
    return true;
  }
}

/* ---- BMP ---------------------------------------------------------------- */

/*
 * Layout read here (little-endian):
 *   0  "BM", file size u32, reserved u32, pixel offset u32
 *   14 header size u32: 12 (core: w u16, h u16, planes u16, bits u16),
 *      40, 52, 56, 108 or 124 (w s32, h s32 (negative: top row first),
 *      planes u16, bits u16, compression u32, image size, x/y resolution,
 *      colours used, colours important; from 52 on the R, G, B masks at
 *      40 and from 56 the A mask at 52).
 *   A 40-byte header with compression 3 is followed by the R, G, B masks.
 *   Then the palette (B, G, R and, except after the core header, a spare
 *   byte), then the rows at the pixel offset, each padded to 4 bytes.
 */
struct BmpHeader {
  int width = 0, height = 0;  // height > 0
  bool topDown = false;
  int bits = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // R, G, B, A for 16 and 32 bits
  size_t paletteAt = 0;
  int paletteEntry = 4;
  int paletteCount = 0;
  size_t pixelsAt = 0;
};

uint32_t U16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool BmpParse(const uint8_t* d, size_t size, BmpHeader* hd, std::string* error) {
  auto fail = [&](const char* why) {
    *error = std::string("BMP: ") + why;
    return false;
  };
  if (size < 26) return fail("truncated header");
  const uint32_t offset = U32(d + 10);
  const uint32_t hsz = U32(d + 14);
  int64_t w, h;
  uint32_t planes, compression = 0;
  if (hsz == 12) {
    w = U16(d + 18);
    h = static_cast<int16_t>(U16(d + 20));
    planes = U16(d + 22);
    hd->bits = static_cast<int>(U16(d + 24));
    hd->paletteEntry = 3;
  } else if (hsz == 40 || hsz == 52 || hsz == 56 || hsz == 108 || hsz == 124) {
    if (size < 14 + static_cast<size_t>(hsz)) return fail("truncated header");
    w = static_cast<int32_t>(U32(d + 18));
    h = static_cast<int32_t>(U32(d + 22));
    planes = U16(d + 26);
    hd->bits = static_cast<int>(U16(d + 28));
    compression = U32(d + 30);
  } else {
    return fail("unknown header");
  }
  if (planes != 1) return fail("bad plane count");
  hd->topDown = h < 0;
  if (h < 0) h = -h;
  if (!CheckSize(w, h, error)) return false;
  hd->width = static_cast<int>(w);
  hd->height = static_cast<int>(h);
  const int bits = hd->bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return fail("unsupported bit count");
  if (compression == 1 || compression == 2) return fail("RLE compression is not supported");
  if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32)))
    return fail("unsupported compression");
  size_t after = 14 + hsz;  // where the palette (or the masks) start
  if (compression == 3) {
    if (hsz == 40) {
      if (size < after + 12) return fail("truncated header");
      for (int i = 0; i < 3; ++i) hd->masks[i] = U32(d + after + 4 * i);
      after += 12;
    } else {
      for (int i = 0; i < 3; ++i) hd->masks[i] = U32(d + 54 + 4 * i);
      if (hsz >= 56) hd->masks[3] = U32(d + 66);
    }
    if (hd->masks[0] == hd->masks[1] && hd->masks[1] == hd->masks[2]) return fail("bad colour masks");
  } else if (bits == 16) {
    hd->masks[0] = 0x7C00u;
    hd->masks[1] = 0x03E0u;
    hd->masks[2] = 0x001Fu;
  } else if (bits == 32) {
    hd->masks[0] = 0x00FF0000u;
    hd->masks[1] = 0x0000FF00u;
    hd->masks[2] = 0x000000FFu;
    hd->masks[3] = 0xFF000000u;
  }
  if (offset < after || offset > size) return fail("bad pixel offset");
  if (bits <= 8) {
    hd->paletteAt = after;
    hd->paletteCount = static_cast<int>(std::min<size_t>(256, (offset - after) / hd->paletteEntry));
    if (hd->paletteCount == 0) return fail("no palette");
  }
  hd->pixelsAt = offset;
  const size_t stride = ((static_cast<size_t>(hd->width) * bits + 31) / 32) * 4;
  const size_t lastRow = (static_cast<size_t>(hd->width) * bits + 7) / 8;  // its padding may be missing
  if ((size - offset) < stride * (hd->height - 1) + lastRow) return fail("truncated pixel data");
  return true;
}

/* A field of `mask` scaled to 8 bits: its top 8 bits, the bits repeated
   when it is narrower. */
struct MaskField {
  int shift = 0, bits = 0;
  explicit MaskField(uint32_t mask) {
    if (!mask) return;
    while (!(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    while (mask & 1) {
      mask >>= 1;
      ++bits;
    }
  }
  uint8_t operator()(uint32_t v) const {
    static const unsigned kMul[9] = {0, 0xff, 0x55, 0x49, 0x11, 0x21, 0x41, 0x81, 0x01};
    static const unsigned kShift[9] = {0, 0, 0, 1, 0, 2, 4, 6, 0};
    v = (v >> shift) & ((bits >= 32 ? 0 : (1u << bits)) - 1u);
    if (bits > 8) return static_cast<uint8_t>(v >> (bits - 8));
    return static_cast<uint8_t>((v * kMul[bits]) >> kShift[bits]);
  }
};

int BmpComp(const BmpHeader& hd) { return hd.masks[3] ? 4 : 3; }

bool BmpRun(const uint8_t* d, size_t size, int* w, int* h, int* comp, uint8_t* out, int to,
            std::string* error) {
  BmpHeader hd;
  if (!BmpParse(d, size, &hd, error)) return false;
  if (!out) {
    *w = hd.width;
    *h = hd.height;
    *comp = BmpComp(hd);
    return true;
  }
  if (hd.width != *w || hd.height != *h || BmpComp(hd) != *comp) {
    *error = "BMP: header changed";
    return false;
  }
  uint8_t palette[256][3] = {};
  for (int i = 0; i < hd.paletteCount; ++i) {
    const uint8_t* p = d + hd.paletteAt + static_cast<size_t>(i) * hd.paletteEntry;
    palette[i][0] = p[2];
    palette[i][1] = p[1];
    palette[i][2] = p[0];
  }
  const MaskField fields[4] = {MaskField(hd.masks[0]), MaskField(hd.masks[1]), MaskField(hd.masks[2]),
                               MaskField(hd.masks[3])};
  const int from = *comp;
  const size_t stride = ((static_cast<size_t>(hd.width) * hd.bits + 31) / 32) * 4;
  unsigned allAlpha = 0;
  RowSink sink(out, hd.width, from, to);
  for (int y = 0; y < hd.height; ++y) {
    const int fileRow = hd.topDown ? y : hd.height - 1 - y;
    const uint8_t* src = d + hd.pixelsAt + stride * fileRow;
    uint8_t* row = sink.Row(y);
    for (int x = 0; x < hd.width; ++x) {
      uint8_t* p = row + static_cast<size_t>(x) * from;
      if (hd.bits <= 8) {
        const int perByte = 8 / hd.bits;
        const int shift = 8 - hd.bits * (x % perByte + 1);
        const int index = (src[x / perByte] >> shift) & ((1 << hd.bits) - 1);
        std::memcpy(p, palette[index], 3);  // black past the file's entries
      } else if (hd.bits == 24) {
        p[0] = src[x * 3 + 2];
        p[1] = src[x * 3 + 1];
        p[2] = src[x * 3 + 0];
      } else {
        const uint32_t v = hd.bits == 16 ? U16(src + x * 2) : U32(src + x * 4);
        for (int k = 0; k < 3; ++k) p[k] = fields[k](v);
        if (from == 4) {
          p[3] = fields[3](v);
          allAlpha |= p[3];
        }
      }
    }
    sink.Put(y);
  }
  // An alpha channel that is 0 everywhere was never meant as one.
  if (from == 4 && allAlpha == 0 && (to == 2 || to == 4)) {
    const size_t n = static_cast<size_t>(hd.width) * hd.height;
    for (size_t i = 0; i < n; ++i) out[i * to + to - 1] = 255;
  }
  return true;
}

/* ---- A file's first bytes ----------------------------------------------- */

// What a picture's first bytes tell before the rest is read: its format
// and, where the header lies within them, its declared size.
struct HeadProbe {
  ImageFormat format = ImageFormat::kUnknown;
  int64_t w = -1, h = -1;  // -1: not within the bytes looked at
};

uint32_t Be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
uint32_t Be32(const uint8_t* p) { return Be16(p) << 16 | Be16(p + 2); }

ImageFormat FormatOf(const uint8_t* d, size_t n) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (n >= 8 && std::memcmp(d, kPng, 8) == 0) return ImageFormat::kPng;
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return ImageFormat::kJpeg;
  if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0))
    return ImageFormat::kGif;
  if (n >= 2 && d[0] == 'B' && d[1] == 'M') return ImageFormat::kBmp;
  return ImageFormat::kUnknown;
}

/*
 * Where the size stands in each format:
 *   PNG   the IHDR, the first chunk: width u32 BE at 16, height at 20;
 *   GIF   the logical screen: width u16 LE at 6, height at 8;
 *   BMP   the info header at 14: core (12 bytes) u16 at 18 and 20, else
 *         s32 at 18 and 22 (negative height: top row first);
 *   JPEG  the first start-of-frame marker (C0..CF but C4, C8, CC): height
 *         u16 BE 3 bytes after its length, width after it; the segments
 *         before it (APPn, tables) are skipped by their lengths.
 */
HeadProbe Probe(const uint8_t* d, size_t n) {
  HeadProbe p;
  p.format = FormatOf(d, n);
  switch (p.format) {
    case ImageFormat::kPng:
      if (n >= 24 && std::memcmp(d + 12, "IHDR", 4) == 0) p.w = Be32(d + 16), p.h = Be32(d + 20);
      break;
    case ImageFormat::kGif:
      if (n >= 10) p.w = U16(d + 6), p.h = U16(d + 8);
      break;
    case ImageFormat::kBmp:
      if (n >= 26 && U32(d + 14) == 12) {
        p.w = U16(d + 18), p.h = U16(d + 20);
      } else if (n >= 26) {
        p.w = static_cast<int32_t>(U32(d + 18));
        p.h = static_cast<int32_t>(U32(d + 22));
        if (p.h < 0) p.h = -p.h;
      }
      break;
    case ImageFormat::kJpeg:
      for (size_t at = 2; at + 4 <= n;) {
        if (d[at] != 0xFF) break;
        const uint8_t marker = d[at + 1];
        if (marker == 0xFF) {  // fill byte
          ++at;
          continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no segment
          at += 2;
          continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
          if (at + 9 <= n) p.h = Be16(d + at + 5), p.w = Be16(d + at + 7);
          break;
        }
        at += 2 + Be16(d + at + 2);
      }
      break;
    case ImageFormat::kUnknown:
      break;
  }
  return p;
}

// The first bytes read of a picture file, where its header lies (a JPEG's
// frame header may follow some kilobytes of metadata).
constexpr size_t kHeadBytes = 64 * 1024;

}  // namespace

bool ImageDecoder::Open(const void* data, size_t size, int comp) {
  data_ = static_cast<const uint8_t*>(data);
  size_ = data ? size : 0;
  format_ = ImageFormat::kUnknown;
  width_ = height_ = fileComp_ = comp_ = 0;
  error_.clear();
  failure_ = ImageFailure::kDamaged;
  if (!data_ || size_ == 0) {
    error_ = "no data";
    return false;
  }
  if (comp < 0 || comp > 4) {
    error_ = "components must be 0 to 4";
    return false;
  }
  const uint8_t* d = data_;
  const ImageFormat format = FormatOf(d, size_);
  int w = 0, h = 0, c = 0;
  bool ok = false;
  switch (format) {
    case ImageFormat::kPng:
      ok = PngRun(d, size_, &w, &h, &c, nullptr, 0, &error_);
      break;
    case ImageFormat::kJpeg:
      ok = JpegRun(d, size_, &w, &h, &c, nullptr, 0, &error_);
      break;
    case ImageFormat::kGif:
      ok = GifRun(d, size_, &w, &h, &c, nullptr, 0, &error_);
      break;
    case ImageFormat::kBmp:
      ok = BmpRun(d, size_, &w, &h, &c, nullptr, 0, &error_);
      break;
    case ImageFormat::kUnknown:
      error_ = "unknown image format";
      break;
  }
  if (!ok || !CheckSize(w, h, &error_)) {
    failure_ = error_.compare(0, sizeof kTooLargeWhy - 1, kTooLargeWhy) == 0 ? ImageFailure::kTooLarge
                                                                              : ImageFailure::kDamaged;
    return false;
  }
  // A size the file is far too short to hold: refused before the caller
  // takes pixel memory for what would be a few bytes of a crafted file.
  const int64_t perByte = MaxPixelsPerByte(format);
  if (perByte > 0 && int64_t{w} * h > perByte * static_cast<int64_t>(size_)) {
    error_ = "image size " + std::to_string(w) + " x " + std::to_string(h) + " beyond what " +
             std::to_string(size_) + " bytes can hold";
    failure_ = ImageFailure::kDamaged;
    return false;
  }
  format_ = format;
  width_ = w;
  height_ = h;
  fileComp_ = c;
  comp_ = comp ? comp : c;
  failure_ = ImageFailure::kNone;
  return true;
}

bool ImageDecoder::Decode(uint8_t* out) {
  if (format_ == ImageFormat::kUnknown || !out) {
    error_ = "no image opened";
    return false;
  }
  error_.clear();
  failure_ = ImageFailure::kDamaged;  // until the decoder has written every row
  int w = width_, h = height_, c = fileComp_;
  bool ok = false;
  switch (format_) {
    case ImageFormat::kPng:
      ok = PngRun(data_, size_, &w, &h, &c, out, comp_, &error_);
      break;
    case ImageFormat::kJpeg:
      ok = JpegRun(data_, size_, &w, &h, &c, out, comp_, &error_);
      break;
    case ImageFormat::kGif:
      ok = GifRun(data_, size_, &w, &h, &c, out, comp_, &error_);
      break;
    case ImageFormat::kBmp:
      ok = BmpRun(data_, size_, &w, &h, &c, out, comp_, &error_);
      break;
    case ImageFormat::kUnknown:
      break;
  }
  if (ok) failure_ = ImageFailure::kNone;
  return ok;
}

ImageFailure ReadImageFile(LPCWSTR devicePath, std::vector<uint8_t>& bytes, std::string* error,
                           const ImageFileLimits& limits) {
  bytes.clear();
  auto fail = [&](ImageFailure why, const char* text) {
    std::vector<uint8_t>().swap(bytes);
    if (error) *error = text;
    return why;
  };
  const DWORD attributes = devicePath ? GetFileAttributes(devicePath) : INVALID_FILE_ATTRIBUTES;
  // A link in the file's place is there but refused (it could lead out of
  // the root, to a device): unreadable, not missing.
  if (attributes == INVALID_FILE_ATTRIBUTES && devicePath && GetLastError() == ERROR_ACCESS_DENIED)
    return fail(ImageFailure::kUnreadable, "cannot open the file");
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail(ImageFailure::kMissing, "no such file");
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return fail(ImageFailure::kNotAFile, "a folder, not a file");
  HANDLE f = CreateFile(devicePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
  if (f == INVALID_HANDLE_VALUE) return fail(ImageFailure::kUnreadable, "cannot open the file");
  DWORD high = 0;
  SetLastError(0);
  const DWORD size = GetFileSize(f, &high);
  if (size == INVALID_FILE_SIZE && GetLastError() != 0) {
    CloseHandle(f);
    return fail(ImageFailure::kUnreadable, "cannot read the file's size");
  }
  const size_t maxBytes = std::min(limits.maxBytes, kMaxImageFileBytes);
  if (high != 0 || size > maxBytes) {
    CloseHandle(f);
    return fail(ImageFailure::kTooLarge, "file larger than the picture can be");
  }
  bytes.resize(size);
  DWORD done = 0;
  bool ok = true;
  auto readUpTo = [&](DWORD end) {
    while (ok && done < end) {
      DWORD n = 0;
      ok = ReadFile(f, bytes.data() + done, end - done, &n, nullptr) && n > 0;
      done += n;
    }
  };
  // The header first: a file that is no picture, or declares more than the
  // picture may be, is refused before the rest of it is read.
  readUpTo(static_cast<DWORD>(std::min<size_t>(size, kHeadBytes)));
  if (ok && size > 0) {
    const HeadProbe head = Probe(bytes.data(), done);
    const int64_t maxSide = std::min(limits.maxSide, kMaxImageSide);
    if (head.format == ImageFormat::kUnknown) {
      CloseHandle(f);
      return fail(ImageFailure::kDamaged, "unknown image format");
    }
    if (head.w > maxSide || head.h > maxSide || head.w * head.h > kMaxImagePixels) {
      CloseHandle(f);
      return fail(ImageFailure::kTooLarge, "image larger than the picture can be");
    }
  }
  readUpTo(size);
  CloseHandle(f);
  if (!ok) return fail(ImageFailure::kUnreadable, "read failed");
  if (size == 0) return fail(ImageFailure::kDamaged, "empty file");
  if (error) error->clear();
  return ImageFailure::kNone;
}

}  // namespace platform
