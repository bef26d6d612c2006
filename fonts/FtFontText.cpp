/*
 * FtFontText.cpp — measuring and drawing text with the font object.
 *
 * Geometry of one text line (pixels, y down):
 *
 *   (x, y) ┌──────────────┬──────── top of the line
 *          │  glyph cell  │
 *          │   ascender   │
 *   ───────┼──────────────┼──────── baseline = y + floor(ascender 26.6)
 *          │  descender   │
 *          └──────────────┘         y + text height: underline
 *            advance →
 *
 * Each character advances by the ceiling of its glyph advance (plus the bold
 * width with the bold style).  With an angle the pen moves along the
 * rotated baseline while every glyph is still hung from the unrotated
 * ascender; callers that turn text about a point correct for that with
 * FT_Font_Get_Baseline_Offset.  Glyphs come from CGlyphCache when the same glyph was drawn
 * before with the same size, flags, transform and effects.
 */
#include <cwchar>

#include "CGlyphCache.h"
#include "CGlyphEffects.h"
#include "CGlyphLoader.h"
#include "CTextBlitter.h"
#include "FtFontRec.h"

namespace {

constexpr int kEffects = FT_FONT_STYLE_BOLD | FT_FONT_STYLE_SHARPEN | FT_FONT_STYLE_OUTLINE;

inline int Ceil26_6(long v) { return static_cast<int>((v + 63) >> 6); }

bool IsIdeograph(wchar_t ch)
{
    const uint32_t c = static_cast<uint32_t>(ch);
    return (c >= 0x4E00 && c <= 0x9FA5) || (c >= 0x3400 && c <= 0x4DB5);
}

int TextLength(const wchar_t *text, int length)
{
    if (text == nullptr)
        return 0;
    if (length == -1)
        return static_cast<int>(std::wcslen(text));
    return length < 1 ? 0 : length;
}

// Switches the font to the small style's size for the life of the object,
// restoring the original size (and its character size) afterwards.
class SmallSize {
public:
    explicit SmallSize(FT_Font font) : m_font(font)
    {
        if (!(font->style & FT_FONT_STYLE_SMALL))
            return;
        m_saved = true;
        m_pixelW = font->pixelWidth;
        m_pixelH = font->pixelHeight;
        m_charW = font->charWidth;
        m_charH = font->charHeight;
        FT_Font_Set_Pixel_Size(font, (m_pixelW * 14) >> 5, (m_pixelH * 14) >> 5);
    }
    ~SmallSize()
    {
        if (!m_saved)
            return;
        FT_Font_Set_Pixel_Size(m_font, m_pixelW, m_pixelH);
        m_font->charWidth = m_charW;
        m_font->charHeight = m_charH;
    }
    SmallSize(const SmallSize &) = delete;
    SmallSize &operator=(const SmallSize &) = delete;

private:
    FT_Font m_font;
    bool m_saved = false;
    int m_pixelW = 0, m_pixelH = 0, m_charW = 0, m_charH = 0;
};

// A glyph loaded and styled, from the cache or fresh.
const CachedGlyph *GetGlyph(FT_Font font, FT_UInt index, FT_Int32 flags, const FT_Matrix &m, int effects,
                            bool antiTwinkleFilter)
{
    GlyphKey key;
    key.index = index;
    key.pixelW = font->pixelWidth;
    key.pixelH = font->pixelHeight;
    key.flags = flags | (antiTwinkleFilter ? 0x40000000 : 0);
    key.xx = static_cast<int32_t>(m.xx);
    key.xy = static_cast<int32_t>(m.xy);
    key.yx = static_cast<int32_t>(m.yx);
    key.yy = static_cast<int32_t>(m.yy);
    key.effects = effects;
    key.boldWidth = font->boldWidth;

    CGlyphCache &cache = CGlyphCache::Instance();
    if (const CachedGlyph *hit = cache.Find(key))
        return hit;

    CachedGlyph g;
    const bool metricsOnly = (flags & FT_FONT_LOAD_METRICS_ONLY) != 0;
    // Failures (often the font pool running short) are not remembered: the
    // next draw tries again.
    if (CGlyphLoader::Load(font->face, index, flags, &m) != 0)
        return cache.Keep(std::move(g));
    const FT_GlyphSlot slot = font->face->glyph;
    g.loaded = true;
    g.advanceX = slot->advance.x;
    g.horiAdvance = slot->metrics.horiAdvance;
    if (!metricsOnly) {
        if (!CGlyphLoader::FromSlot(font->library, slot, g.image))
            return cache.Keep(std::move(g));
        if (antiTwinkleFilter && g.image.mono)
            CGlyphLoader::AntiTwinkle(g.image);
        if (effects & (FT_FONT_STYLE_SHARPEN | FT_FONT_STYLE_OUTLINE))
            CGlyphLoader::ToCoverage(g.image);
        if (effects & FT_FONT_STYLE_BOLD)
            CGlyphEffects::Embolden(font->library, g.image, font->boldWidth);
        if (effects & FT_FONT_STYLE_SHARPEN)
            CGlyphEffects::Sharpen(g.image);
        if (effects & FT_FONT_STYLE_OUTLINE)
            g.halo = CGlyphEffects::Halo(g.image);
    }
    return cache.Put(key, std::move(g));
}

int MeasureWidth(FT_Font font, const wchar_t *text, int n)
{
    static const FT_Matrix kIdentity = {0x10000, 0, 0, 0x10000};
    const FT_Int32 flags = FtFontMetricsFlags(font);
    const int extra = (font->style & (FT_FONT_STYLE_BOLD | FT_FONT_STYLE_OUTLINE)) ? font->boldWidth : 0;
    int width = 0;
    for (int i = 0; i < n; ++i) {
        const wchar_t ch = text[i];
        if (IsIdeograph(ch)) {
            width += font->ideographWidth;
        } else {
            const CachedGlyph *g =
                GetGlyph(font, FT_Get_Char_Index(font->face, static_cast<FT_ULong>(ch)), flags, kIdentity, 0, false);
            width += g->loaded ? Ceil26_6(g->advanceX) : font->maxAdvance;
        }
        width += extra;
    }
    return width;
}

FT_Matrix GlyphTransform(const FT_FontRec &f)
{
    const long c = f.cosFactor, s = f.sinFactor;
    const bool italic = (f.style & FT_FONT_STYLE_ITALIC) != 0;
    FT_Matrix m = {0x10000, 0, 0, 0x10000};
    if (italic && f.angle == 0) {
        m.xy = 0x4000;
    } else if (italic) {
        m.xx = c * 1024;
        m.xy = (c - 4 * s) * 256;
        m.yx = s * 1024;
        m.yy = (s + 4 * c) * 256;
    } else if (f.angle != 0) {
        m.xx = c * 1024;
        m.xy = -s * 1024;
        m.yx = s * 1024;
        m.yy = c * 1024;
    }
    return m;
}

} // namespace

FTFONT_API int FT_Font_Get_Text_Width(FT_Font font, const wchar_t *text, int length)
{
    if (!FtFontIsValid(font))
        return 0;
    const int n = TextLength(text, length);
    if (n < 1)
        return 0;
    SmallSize small(font);
    return MeasureWidth(font, text, n);
}

FTFONT_API int FT_Font_Get_Text_Rect_Width(FT_Font font, const wchar_t *text, int length)
{
    const int width = FT_Font_Get_Text_Width(font, text, length);
    if (width == 0)
        return 0;
    if (!(font->style & FT_FONT_STYLE_ITALIC))
        return width;
    if (font->style & FT_FONT_STYLE_SMALL)
        return width + ((font->lineHeight * 14) >> 7);
    return width + (font->lineHeight >> 2);
}

FTFONT_API int FT_Font_Get_Baseline_Offset(FT_Font font)
{
    if (!FtFontIsValid(font))
        return 0;
    // The same steps as FT_Font_Text_Out: the small style's lowering, then
    // the ascender of the size the glyphs are drawn at.
    int offset = 0;
    if ((font->style & FT_FONT_STYLE_SMALL) && !(font->style & FT_FONT_STYLE_SMALL_TOP))
        offset = (font->lineHeight * 18) >> 5;
    SmallSize small(font);
    return offset + static_cast<int>(font->face->size->metrics.ascender >> 6);
}

FTFONT_API int FT_Font_Text_Out(FT_Font font, sde::tagUIDRAW *target, int x, int y, const wchar_t *text, int length)
{
    if (!FtFontIsValid(font) || target == nullptr || target->pixels == nullptr ||
        !CTextBlitter::SupportedDepth(target->bpp) || target->width <= 0 || target->height <= 0)
        return 0;
    const int n = TextLength(text, length);
    if (n < 1)
        return 0;
    const sde::tagUIDRAW &t = *target;

    // The small style draws at 14/32 of the size, lowered onto the baseline
    // of the full size unless the caller keeps the top line.
    if ((font->style & FT_FONT_STYLE_SMALL) && !(font->style & FT_FONT_STYLE_SMALL_TOP))
        y += (font->lineHeight * 18) >> 5;
    SmallSize small(font);

    const FT_Matrix m = GlyphTransform(*font);
    const bool rotated = font->angle != 0;
    const bool mono = !font->smooth || t.bpp <= 8;
    FT_Int32 flags = FT_LOAD_RENDER | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH | FT_FONT_LOAD_STROKE_FIT;
    if (font->noHinting)
        flags |= FT_LOAD_NO_HINTING;
    if (font->antiTwinkle)
        flags |= FT_FONT_LOAD_ANTI_TWINKLE;
    if (mono)
        flags |= FT_LOAD_MONOCHROME;
    // Without smoothing the library's own filter softens the monochrome
    // glyphs instead of the stroke fitter's anti-twinkle snapping.
    const bool filter = !font->smooth && font->antiTwinkle;
    if (filter)
        flags &= ~FT_FONT_LOAD_ANTI_TWINKLE;

    const int effects = font->style & kEffects;
    const int boldExtra = (font->style & FT_FONT_STYLE_BOLD) ? font->boldWidth : 0;
    const int baseline = static_cast<int>(font->face->size->metrics.ascender >> 6);
    const bool fillCells = !rotated && t.bpp > 1 && font->backMode == 0;
    const bool italic = (font->style & FT_FONT_STYLE_ITALIC) != 0;
    const uint8_t *gamma = font->gamma != 64 ? font->gammaTable : nullptr;
    int widths[4];
    FtFontColorVector(widths[0], widths[1], widths[2], widths[3]);

    // Underline and strike-out of one cell (unrotated text only).
    auto decorate = [&](int cx, int advance) {
        if (font->style & FT_FONT_STYLE_UNDERLINE)
            CTextBlitter::FillBar(t, cx, y + font->textHeight, advance, font->strokeWidth, font->textColor, widths);
        if (font->style & FT_FONT_STYLE_STRIKEOUT)
            CTextBlitter::FillBar(t, cx, y + font->textHeight - ((font->lineHeight * 13) >> 5), advance,
                                  font->strokeWidth, font->textColor, widths);
    };
    auto advancePen = [&](int advance) {
        if (rotated) {
            y -= (advance * font->sinFactor + 63) >> 6;
            x += (advance * font->cosFactor + 63) >> 6;
        } else {
            decorate(x, advance);
            x += advance;
        }
    };

    int done = 0;
    while (done < n && x < t.width) {
        const FT_UInt index = FT_Get_Char_Index(font->face, static_cast<FT_ULong>(text[done]));
        const CachedGlyph *g = GetGlyph(font, index, flags, m, effects, filter);
        if (!g->loaded) {
            const int advance = font->maxAdvance + boldExtra;
            if (fillCells)
                CTextBlitter::FillCell(t, x, y, advance, font->lineHeight, font->backColor, italic, widths);
            advancePen(advance);
            ++done;
            continue;
        }
        const int advance = Ceil26_6(rotated ? g->horiAdvance : g->advanceX) + boldExtra;
        if (fillCells)
            CTextBlitter::FillCell(t, x, y, advance, font->lineHeight, font->backColor, italic, widths);
        if (!g->halo.Empty())
            CTextBlitter::Blit(t, x + g->halo.left, y + baseline - g->halo.top, g->halo, font->crochetColor, gamma,
                               widths);
        CTextBlitter::Blit(t, x + g->image.left, y + baseline - g->image.top, g->image, font->textColor, gamma, widths);
        advancePen(advance);
        ++done;
    }
    return done;
}
