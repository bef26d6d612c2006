/*
 * CGlyphEffects.cpp — bold, sharpen and outline halo of glyph images.
 */
#include "CGlyphEffects.h"

#include <cstdlib>
#include <cstring>

#include FT_BITMAP_H

// On failure the image is untouched, since it is replaced only at the end. Nothing to do counts as
// success.
bool CGlyphEffects::Embolden(FT_Library library, GlyphImage &image, int pixels)
{
    if (pixels <= 0 || image.Empty())
        return true;
    // FreeType reallocates the buffer with the library's memory, so hand it a
    // copy made by the library rather than our own vector.
    FT_Bitmap src;
    // src only borrows the vector's memory, so it never goes to FT_Bitmap_Done; bm belongs to the
    // library and does on every path.
    FT_Bitmap_Init(&src);
    src.rows = static_cast<unsigned>(image.rows);
    src.width = static_cast<unsigned>(image.width);
    src.pitch = image.pitch;
    src.buffer = image.data.data();
    src.num_grays = image.mono ? 2 : 256;
    src.pixel_mode = image.mono ? FT_PIXEL_MODE_MONO : FT_PIXEL_MODE_GRAY;

    FT_Bitmap bm;
    FT_Bitmap_Init(&bm);
    // Strength is in 26.6 units, so 2 pixels pass as 128; the zero keeps the height unchanged.
    if (FT_Bitmap_Copy(library, &src, &bm) != 0 || FT_Bitmap_Embolden(library, &bm, pixels * 64, 0) != 0) {
        FT_Bitmap_Done(library, &bm);
        return false;
    }
    GlyphImage out;
    out.left = image.left;
    out.top = image.top;
    out.width = static_cast<int>(bm.width);
    out.rows = static_cast<int>(bm.rows);
    out.mono = image.mono;
    // Rows are repacked without FreeType's padding: 13 mono pixels take (13 + 7) / 8 = 2 bytes.
    out.pitch = out.mono ? (out.width + 7) / 8 : out.width;
    out.data.resize(static_cast<size_t>(out.pitch) * out.rows);
    const int stride = bm.pitch >= 0 ? bm.pitch : -bm.pitch;
    for (int r = 0; r < out.rows; ++r) {
        // A negative pitch means the bottom row comes first in memory, so rows are read in
        // reverse.
        const int srcRow = bm.pitch >= 0 ? r : out.rows - 1 - r;
        std::memcpy(out.data.data() + static_cast<size_t>(r) * out.pitch,
                    bm.buffer + static_cast<size_t>(srcRow) * stride, out.pitch);
    }
    if (out.mono && (out.width & 7)) {
        // Emboldening smears bits into the row padding; keep it clear.
        const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - (out.width & 7)));
        for (int r = 0; r < out.rows; ++r)
            out.data[static_cast<size_t>(r) * out.pitch + out.pitch - 1] &= mask;
    }
    FT_Bitmap_Done(library, &bm);
    image = std::move(out);
    return true;
}

void CGlyphEffects::Sharpen(GlyphImage &image)
{
    if (image.Empty())
        return;
    // The reads below index one byte per pixel, so mono images must be expanded first.
    CGlyphLoader::ToCoverage(image);
    const int w = image.width, h = image.rows;
    auto c = [&](int r, int k) -> int {
        return (r < 0 || k < 0 || r >= h || k >= w) ? 0 : image.data[static_cast<size_t>(r) * w + k];
    };
    const int ow = w + 1, oh = h + 1;
    std::vector<uint8_t> out(static_cast<size_t>(ow) * oh, 0);
    for (int r = 0; r < oh; ++r) {
        for (int k = 0; k < ow; ++k) {
            int v;
            if (r == 0 || k == 0) {
                v = c(r, k) + c(r, k - 1);
            } else if (r < h && k < w) {
                // A flat interior cancels to 0, while a 255 pixel with a blank left neighbour and
                // a 255 above gives 510 - 0 - 255 = 255, so edges remain.
                v = std::abs(2 * c(r, k) - c(r, k - 1) - c(r - 1, k));
            } else if (k == w) {
                // The added column repeats the last source column, and its bottom cell reuses the
                // last row.
                v = c(r < h ? r : h - 1, w - 1);
            } else {
                v = c(h - 1, k);
            }
            // Sums can reach 510; without the clamp 400 would wrap to 144.
            out[static_cast<size_t>(r) * ow + k] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
    }
    // c reads image.data by reference, so the swap waits until the loops end.
    image.data.swap(out);
    image.width = ow;
    image.rows = oh;
    image.pitch = ow;
}

GlyphImage CGlyphEffects::Halo(const GlyphImage &image)
{
    GlyphImage halo;
    if (image.Empty())
        return halo;
    const int w = image.width + 2, h = image.rows + 2;
    // The glyph with a one-pixel blank margin.
    std::vector<int> cov(static_cast<size_t>(w) * h, 0);
    for (int r = 0; r < image.rows; ++r)
        for (int k = 0; k < image.width; ++k)
            cov[static_cast<size_t>(r + 1) * w + k + 1] = image.Coverage(r, k);
    // The margin moves the origin one pixel left and up; top grows upwards.
    halo.left = image.left - 1;
    halo.top = image.top + 1;
    halo.width = w;
    halo.rows = h;
    halo.pitch = w;
    halo.mono = false;
    halo.data.assign(static_cast<size_t>(w) * h, 0);
    for (int r = 0; r < h; ++r) {
        for (int k = 0; k < w; ++k) {
            int sum = 0;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dk = -1; dk <= 1; ++dk) {
                    const int rr = r + dr, kk = k + dk;
                    if (rr >= 0 && kk >= 0 && rr < h && kk < w)
                        sum += cov[static_cast<size_t>(rr) * w + kk];
                }
            // Turns fully on once the 3x3 coverage sum reaches 9: 9 * 57 = 513 passes, 8 * 57 =
            // 456 does not.
            halo.data[static_cast<size_t>(r) * w + k] = sum * 57 > 511 ? 255 : 0;
        }
    }
    return halo;
}
