/*
 * CGlyphLoader.cpp — FreeType glyph loading with the font library's flags.
 */
#include "CGlyphLoader.h"

#include <cstring>

#include FT_BITMAP_H

// Loads a glyph through FreeType and turns the rendered slot into an image the library owns. Load
// leaves its result in the face's glyph slot, which the next load on that face overwrites, so
// FromSlot has to copy it out first. ToCoverage and AntiTwinkle then work in place on that copy.
// Rows are stored top-down and tightly packed, whatever layout FreeType used.
FT_Error CGlyphLoader::Load(FT_Face face, FT_UInt index, FT_Int32 flags, const FT_Matrix *transform)
{
    if (face == nullptr)
        return FT_Err_Invalid_Face_Handle;
    FT_Int32 ftFlags = flags & ~kOwnFlags;
    if (flags & FT_FONT_LOAD_METRICS_ONLY) {
        ftFlags &= ~FT_LOAD_RENDER;
        // A transform stays set on the face until it is replaced. Without this reset, a rotation
        // left by an earlier load would change the measured advance.
        FT_Set_Transform(face, nullptr, nullptr);
    } else {
        FT_Set_Transform(face, const_cast<FT_Matrix *>(transform), nullptr);
    }
    return FT_Load_Glyph(face, index, ftFlags);
}

bool CGlyphLoader::FromSlot(FT_Library library, FT_GlyphSlot slot, GlyphImage &out)
{
    // A slot still holding an outline is refused here, before any field of the output changes.
    if (slot == nullptr || slot->format != FT_GLYPH_FORMAT_BITMAP)
        return false;
    const FT_Bitmap &src = slot->bitmap;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.width = static_cast<int>(src.width);
    out.rows = static_cast<int>(src.rows);
    out.data.clear();

    if (src.pixel_mode == FT_PIXEL_MODE_MONO || src.pixel_mode == FT_PIXEL_MODE_GRAY) {
        out.mono = src.pixel_mode == FT_PIXEL_MODE_MONO;
        // Mono rows round up to whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes.
        out.pitch = out.mono ? (out.width + 7) / 8 : out.width;
        out.data.resize(static_cast<size_t>(out.pitch) * out.rows);
        for (int r = 0; r < out.rows; ++r) {
            // A negative pitch means the rows are stored bottom-up.
            const int srcRow = src.pitch >= 0 ? r : out.rows - 1 - r;
            const int stride = src.pitch >= 0 ? src.pitch : -src.pitch;
            // Copies out.pitch bytes, not the source stride, so FreeType's row padding is left
            // behind.
            std::memcpy(out.data.data() + static_cast<size_t>(r) * out.pitch,
                        src.buffer + static_cast<size_t>(srcRow) * stride, out.pitch);
        }
        return true;
    }

    // Two- and four-bit greys, LCD and colour bitmaps: FreeType converts
    // them to one byte a pixel with `num_grays` levels; scale to 0 … 255.
    FT_Bitmap conv;
    // FT_Bitmap_Convert reuses or frees the target's buffer, so the target must be initialised
    // first. It is released on both paths below.
    FT_Bitmap_Init(&conv);
    if (FT_Bitmap_Convert(library, &src, &conv, 1) != 0) {
        FT_Bitmap_Done(library, &conv);
        return false;
    }
    // The highest grey value is one less than the level count: with 4 levels, value 2 becomes 2 *
    // 255 / 3 = 170. The fallback of 1 avoids a division by zero.
    const int levels = conv.num_grays > 1 ? conv.num_grays - 1 : 1;
    out.mono = false;
    out.width = static_cast<int>(conv.width);
    out.rows = static_cast<int>(conv.rows);
    out.pitch = out.width;
    out.data.resize(static_cast<size_t>(out.pitch) * out.rows);
    const int stride = conv.pitch >= 0 ? conv.pitch : -conv.pitch;
    for (int r = 0; r < out.rows; ++r) {
        const int srcRow = conv.pitch >= 0 ? r : out.rows - 1 - r;
        const uint8_t *line = conv.buffer + static_cast<size_t>(srcRow) * stride;
        for (int c = 0; c < out.width; ++c)
            out.data[static_cast<size_t>(r) * out.pitch + c] = static_cast<uint8_t>(line[c] * 255 / levels);
    }
    FT_Bitmap_Done(library, &conv);
    return true;
}

void CGlyphLoader::ToCoverage(GlyphImage &image)
{
    if (!image.mono)
        return;
    // Coverage still reads the packed bits through the old pitch and mono flag, so those fields
    // change only after the loop.
    std::vector<uint8_t> cov(static_cast<size_t>(image.width) * image.rows);
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.width; ++c)
            cov[static_cast<size_t>(r) * image.width + c] = image.Coverage(r, c);
    image.data.swap(cov);
    image.mono = false;
    image.pitch = image.width;
}

void CGlyphLoader::AntiTwinkle(GlyphImage &image)
{
    ToCoverage(image);
    if (image.Empty())
        return;
    const int w = image.width;
    const int rows = image.rows + 2;
    std::vector<uint8_t> grown(static_cast<size_t>(w) * rows, 0);
    // Copying one row down leaves the first and last rows blank. The single copy relies on
    // coverage rows having no padding.
    std::memcpy(grown.data() + w, image.data.data(), static_cast<size_t>(w) * image.rows);
    // Results go to a second buffer so that a filtered pixel never feeds the one below it. Full
    // pixels are skipped and keep this copied value.
    std::vector<uint8_t> out(grown);
    for (int c = 0; c < w; ++c) {
        for (int r = 0; r < rows; ++r) {
            const uint8_t self = grown[static_cast<size_t>(r) * w + c];
            if (self == 255)
                continue;
            const int above = r > 0 ? grown[static_cast<size_t>(r - 1) * w + c] : 0;
            const int below = r + 1 < rows ? grown[static_cast<size_t>(r + 1) * w + c] : 0;
            // The weights add up to 16, so the result stays within a byte. A blank pixel next to
            // one full pixel gets 4 * 255 / 16 = 63.
            out[static_cast<size_t>(r) * w + c] = static_cast<uint8_t>((4 * above + 8 * self + 4 * below) / 16);
        }
    }
    image.data.swap(out);
    image.rows = rows;
    // The image begins one row higher now; raising top keeps the glyph on its baseline.
    image.top += 1;
}

FTFONT_API FT_Error FT_Font_Load_Glyph(FT_Face face, FT_UInt glyph_index, FT_Int32 load_flags,
                                       const FT_Matrix *transform)
{
    return CGlyphLoader::Load(face, glyph_index, load_flags, transform);
}
