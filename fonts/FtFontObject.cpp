/*
 * FtFontObject.cpp — the font object: creation, defaults, settings and the
 * metrics derived from the size.
 *
 * There is one font object for the process, a static record; every create
 * returns its address.  A create opens the new face first and only then
 * closes the old one, so a failed create leaves the font as it was.
 */
#include <cmath>
#include <cstring>

#include "CGlyphCache.h"
#include "CGlyphLoader.h"
#include "FtFontRec.h"

namespace {

// Keeps the process's single font record and derives its line metrics from FreeType. A create
// sizes a fresh record around the newly opened face and then copies it over this one, so the
// handle's address stays the same. Size setters change fields and go through ApplyOrRestore to
// FtFontApplySize, which sets the face's size and recomputes the metrics. The remaining setters
// mainly store values. Opening or closing a face also empties the glyph cache and the ideograph
// widths. All of this is shared state without a lock.
FT_FontRec g_font;

// 16-bit channel widths of background fills: red, green, blue, top.
int g_colorVector[4] = {5, 5, 5, 1};

// At 72 dpi a point equals a pixel, so the default pixel size and the default character size below
// describe the same size.
constexpr int kDefaultDpi = 72;
constexpr int kDefaultPixels = 24;
constexpr int kDefaultGamma = 128;
// U+4E00 is a CJK ideograph; its advance serves as the width of a full-width character.
constexpr wchar_t kIdeograph = 0x4E00;

// The ideograph's advance per size: measuring it loads a glyph, and the
// screens switch sizes several times a paint.  Keyed on the face, the size
// and the load flags (the load is untransformed); emptied whenever a face
// is opened or closed.
struct IdeographWidth {
    FT_Face face;
    int pixelW, pixelH;
    FT_Int32 flags;
    int width;
};
IdeographWidth g_ideographWidths[8];
// The table is a ring: the count stops at 8 and the next index wraps, so a ninth entry replaces
// the oldest.
int g_ideographCount = 0, g_ideographNext = 0;

// Entries are matched by face pointer, and a new face may be allocated at a closed one's address.
// Keeping old entries could then return another font's width.
void ForgetIdeographWidths() { g_ideographCount = g_ideographNext = 0; }

// Rounds 26.6 values up to whole pixels: 64 gives 1, 65 gives 2.
inline int Ceil26_6(long v) { return static_cast<int>((v + 63) >> 6); }
inline int Floor26_6(long v) { return static_cast<int>(v >> 6); }

void BuildGammaTable(FT_FontRec &f)
{
    const int g = f.gamma;
    // A value below 1 leaves the table as it is and keeps the division below away from zero.
    if (g < 1)
        return;
    for (int i = 0; i < 256; ++i) {
        // The exponent would be 1 here; writing i directly avoids losing a step when the power's
        // result is truncated.
        if (g == 64) {
            f.gammaTable[i] = static_cast<unsigned char>(i);
        } else {
            // Values above 64 raise partial coverage and values below 64 lower it. With the
            // default of 128 the exponent is 0.5, so coverage 64 becomes 127.
            const double v = 255.0 * std::pow(i * (1.0 / 255.0), 64.0 / g);
            f.gammaTable[i] = static_cast<unsigned char>(static_cast<unsigned>(v));
        }
    }
}

void SetDefaults(FT_FontRec &f)
{
    // Face, library, metrics and gamma table are not touched, so FtFontApplySize has to follow
    // before those match the defaults.
    f.dpiX = f.dpiY = kDefaultDpi;
    f.pixelWidth = f.pixelHeight = kDefaultPixels;
    f.charWidth = f.charHeight = kDefaultPixels * 64;
    f.textColor = 0xFF000000u;
    f.backColor = 0xFFFFFFFFu;
    f.crochetColor = 0xFFFFFFFFu;
    f.style = 0;
    f.noHinting = 0;
    f.smooth = 1;
    f.antiTwinkle = 0;
    f.backMode = 1;
    f.gamma = kDefaultGamma;
    f.angle = 0;
    // The factors are scaled by 64, so 64 and 0 stand for no rotation.
    f.cosFactor = 64;
    f.sinFactor = 0;
}

// Pixel size from a 26.6 character size at a dpi; at least one pixel.
int PixelsFromChar(int dpi, int charSize)
{
    // A size of 768 (12 points) at 96 dpi gives 96 * 768 / 72 = 1024, which is 16 pixels.
    // Fractions are dropped, and the minimum of 1 matters because FreeType reads a zero dimension
    // as "same as the other".
    const long px = (static_cast<long>(dpi) * charSize / 72) >> 6;
    return px < 1 ? 1 : static_cast<int>(px);
}

// Opens the face and swaps it into the font object; shared by every create.
int CreateWith(FT_Font *out, FT_Library library, const FT_Open_Args *args)
{
    if (out == nullptr || library == nullptr || args == nullptr)
        return 0;
    FT_Face face = nullptr;
    // Face index 0 is requested, so a font collection yields its first face.
    if (FT_Open_Face(library, args, 0, &face) != 0 || face == nullptr)
        return 0;
    // Prepare the new state aside, so that a face whose size cannot be set
    // leaves the font object untouched.
    FT_FontRec fresh;
    std::memset(&fresh, 0, sizeof fresh);
    fresh.face = face;
    fresh.library = library;
    SetDefaults(fresh);
    // This can fail only before the width table is used, so closing the face leaves no entry
    // pointing at it.
    if (!FtFontApplySize(&fresh, true)) {
        FT_Done_Face(face);
        return 0;
    }
    // A second create replaces the first face; close it so it does not leak.
    if (g_font.face != nullptr)
        FT_Done_Face(g_font.face);
    // Handles given out earlier keep their address and now refer to the new face.
    g_font = fresh;
    // Cached glyphs were made from the face just closed. The width table goes too, including the
    // entry made while sizing the new face.
    CGlyphCache::Instance().Clear();
    ForgetIdeographWidths();
    *out = &g_font;
    return 1;
}

} // namespace

// ---- Helpers shared inside the library -------------------------------------

bool FtFontIsHandle(const FT_FontRec *font) { return font != nullptr && font == &g_font; }

// After a delete the address is still the known handle, but there is no face. Anything that calls
// FreeType needs this stricter test.
bool FtFontIsValid(const FT_FontRec *font) { return FtFontIsHandle(font) && font->face != nullptr; }

FT_Int32 FtFontMetricsFlags(const FT_FontRec *font)
{
    // The same flags serve as part of the width table's key, so hinted and unhinted widths are
    // kept apart.
    FT_Int32 flags = FT_FONT_LOAD_METRICS_ONLY | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH;
    // Measured widths follow the hinting that drawing uses, so that text
    // never spills past the width it was measured at.
    if (font->noHinting)
        flags |= FT_LOAD_NO_HINTING;
    return flags;
}

bool FtFontApplySize(FT_FontRec *f, bool gammaToo)
{
    if (f == nullptr || f->face == nullptr)
        return false;
    // Nothing in the record has changed when this fails, but the caller's new size fields are
    // still in place and must be undone by the caller.
    if (FT_Set_Pixel_Sizes(f->face, static_cast<FT_UInt>(f->pixelWidth), static_cast<FT_UInt>(f->pixelHeight)) != 0)
        return false;
    const FT_Size_Metrics &m = f->face->size->metrics;
    f->lineHeight = Ceil26_6(m.height);
    f->ascender = Ceil26_6(m.ascender);
    // FreeType's descender is negative below the baseline. The 1 taken off here is added back in
    // textHeight: with height 1536, ascender 1216 and descender -320, the results are ascender 19,
    // descender 4, line gap 0 and text height 24.
    f->descender = -Floor26_6(m.descender) - 1;
    f->lineGap = f->lineHeight - f->ascender - f->descender - 1;
    f->maxAdvance = Ceil26_6(m.max_advance);
    // One pixel of weight for each full 24 pixels of size, at least one: 47 gives 1, 48 gives 2.
    f->boldWidth = m.x_ppem / 24 > 0 ? m.x_ppem / 24 : 1;
    f->strokeWidth = m.y_ppem / 24 > 0 ? m.y_ppem / 24 : 1;
    f->textHeight = f->ascender + f->descender + 1;

    // The widest advance stands in if the ideograph cannot be loaded.
    f->ideographWidth = f->maxAdvance;
    const FT_Int32 flags = FtFontMetricsFlags(f);
    int known = 0;
    while (known < g_ideographCount &&
           !(g_ideographWidths[known].face == f->face && g_ideographWidths[known].pixelW == f->pixelWidth &&
             g_ideographWidths[known].pixelH == f->pixelHeight && g_ideographWidths[known].flags == flags))
        ++known;
    if (known < g_ideographCount) {
        f->ideographWidth = g_ideographWidths[known].width;
    } else {
        // A font without this character yields index 0, so the advance of its missing-glyph shape
        // is measured instead.
        const FT_UInt index = FT_Get_Char_Index(f->face, kIdeograph);
        if (CGlyphLoader::Load(f->face, index, flags, nullptr) == 0)
            f->ideographWidth = Ceil26_6(f->face->glyph->advance.x);
        // The width is stored even when the load failed, so the fallback is reused without another
        // attempt.
        g_ideographWidths[g_ideographNext] = {f->face, f->pixelWidth, f->pixelHeight, flags, f->ideographWidth};
        g_ideographNext = (g_ideographNext + 1) % 8;
        if (g_ideographCount < 8)
            ++g_ideographCount;
    }

    // The table is rebuilt from f.gamma only on request; otherwise it stays as it was.
    if (gammaToo)
        BuildGammaTable(*f);
    return true;
}

void FtFontForgetLibrary(FT_Library library)
{
    // The face is not closed here. FT_Done_FreeType discards the faces of its library itself, and
    // closing one twice would free it twice.
    if (g_font.library == library) {
        std::memset(&g_font, 0, sizeof g_font);
        CGlyphCache::Instance().Clear();
        ForgetIdeographWidths();
    }
}

void FtFontColorVector(int &red, int &green, int &blue, int &top)
{
    red = g_colorVector[0];
    green = g_colorVector[1];
    blue = g_colorVector[2];
    top = g_colorVector[3];
}

// ---- Creation ------------------------------------------------------------

FTFONT_API int FT_Font_Create_From_File(FT_Font *font, FT_Library library, const char *path)
{
    if (path == nullptr)
        return 0;
    // Zeroing the arguments leaves the unused driver and parameter fields empty.
    FT_Open_Args args{};
    args.flags = FT_OPEN_PATHNAME;
    args.pathname = const_cast<char *>(path);
    return CreateWith(font, library, &args);
}

FTFONT_API int FT_Font_Create_From_Memory(FT_Font *font, FT_Library library, const unsigned char *buffer, long size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    FT_Open_Args args{};
    args.flags = FT_OPEN_MEMORY;
    // FreeType reads from this buffer without copying it, so the caller must keep it alive until
    // the face is closed.
    args.memory_base = buffer;
    args.memory_size = size;
    return CreateWith(font, library, &args);
}

FTFONT_API int FT_Font_Create_From_Args(FT_Font *font, FT_Library library, const FT_Open_Args *args)
{
    return CreateWith(font, library, args);
}

FTFONT_API int FT_Font_Reset(FT_Font font)
{
    if (!FtFontIsValid(font))
        return 0;
    // The copy holds the gamma table and the metrics as well, so assigning it back restores the
    // whole record. Face and library survive a reset because SetDefaults leaves them alone.
    FT_FontRec saved = *font;
    SetDefaults(*font);
    if (!FtFontApplySize(font, true)) {
        *font = saved;
        FtFontApplySize(font, false);
        return 0;
    }
    return 1;
}

FTFONT_API FT_Font FT_Font_Delete(FT_Font font)
{
    if (FtFontIsHandle(font)) {
        // After an earlier delete the face is null, so nothing is closed a second time.
        if (font->face)
            FT_Done_Face(font->face);
        std::memset(font, 0, sizeof *font);
        CGlyphCache::Instance().Clear();
        ForgetIdeographWidths();
    }
    // Null comes back in every case, so a caller can assign the result to its own handle.
    return nullptr;
}

// ---- Size ------------------------------------------------------------------

namespace {

// Applies new size fields, restoring the old ones when FreeType refuses.
int ApplyOrRestore(FT_FontRec *font, const FT_FontRec &saved, bool gammaToo)
{
    // The caller must take the saved copy before it changes any field.
    if (FtFontApplySize(font, gammaToo))
        return 1;
    *font = saved;
    // Copying the record back does not reach the size held inside the FreeType face, so the old
    // size is applied again. The restored gamma table needs no rebuild.
    FtFontApplySize(font, false);
    return 0;
}

} // namespace

FTFONT_API int FT_Font_Set_DpiX(FT_Font font, int dpi)
{
    if (!FtFontIsValid(font) || dpi <= 0)
        return 0;
    const FT_FontRec saved = *font;
    font->dpiX = dpi;
    // Only the width follows the horizontal dpi: a character width of 1536 is 24 pixels at 72 dpi
    // and 32 at 96.
    font->pixelWidth = PixelsFromChar(dpi, font->charWidth);
    return ApplyOrRestore(font, saved, true);
}

FTFONT_API int FT_Font_Set_DpiY(FT_Font font, int dpi)
{
    if (!FtFontIsValid(font) || dpi <= 0)
        return 0;
    const FT_FontRec saved = *font;
    font->dpiY = dpi;
    font->pixelHeight = PixelsFromChar(dpi, font->charHeight);
    return ApplyOrRestore(font, saved, true);
}

FTFONT_API int FT_Font_Set_Char_Size(FT_Font font, int width, int height)
{
    // One dimension may be 0 and then takes the other's value; both at 0 are refused.
    if (!FtFontIsValid(font) || width < 0 || height < 0 || (width == 0 && height == 0))
        return 0;
    if (width == 0)
        width = height;
    if (height == 0)
        height = width;
    const FT_FontRec saved = *font;
    font->charWidth = width;
    font->charHeight = height;
    font->pixelWidth = PixelsFromChar(font->dpiX, width);
    font->pixelHeight = PixelsFromChar(font->dpiY, height);
    return ApplyOrRestore(font, saved, true);
}

FTFONT_API int FT_Font_Set_Pixel_Size(FT_Font font, int width, int height)
{
    if (!FtFontIsValid(font) || width < 0 || height < 0 || (width == 0 && height == 0))
        return 0;
    if (width == 0)
        width = height;
    if (height == 0)
        height = width;
    const FT_FontRec saved = *font;
    font->pixelWidth = width;
    font->pixelHeight = height;
    // The inverse of PixelsFromChar, as 4608 is 72 * 64: 24 pixels at 96 dpi become 1152, or 18
    // points. The dpi cannot be zero here, because it starts at 72 and its setters accept positive
    // values only.
    font->charWidth = static_cast<int>(static_cast<long>(width) * 4608 / font->dpiX);
    font->charHeight = static_cast<int>(static_cast<long>(height) * 4608 / font->dpiY);
    // Unlike the other size setters, this one leaves the gamma table alone.
    return ApplyOrRestore(font, saved, false);
}

// ---- Plain settings --------------------------------------------------------

FTFONT_API int FT_Font_Set_Text_Color(FT_Font font, uint32_t argb)
{
    if (!FtFontIsValid(font))
        return 0;
    // The colour is stored as given; no metrics depend on it, so no resizing follows.
    font->textColor = argb;
    return 1;
}

FTFONT_API int FT_Font_Set_Crochet_Color(FT_Font font, uint32_t argb)
{
    if (!FtFontIsValid(font))
        return 0;
    font->crochetColor = argb;
    return 1;
}

FTFONT_API int FT_Font_Set_Back_Color(FT_Font font, uint32_t argb)
{
    if (!FtFontIsValid(font))
        return 0;
    font->backColor = argb;
    return 1;
}

FTFONT_API int FT_Font_Set_Font_Style(FT_Font font, int style)
{
    if (!FtFontIsValid(font))
        return 0;
    // The value is not checked; any int is stored and returned by the getter.
    font->style = style;
    return 1;
}

FTFONT_API int FT_Font_Set_Smooth(FT_Font font, int smooth)
{
    if (!FtFontIsValid(font))
        return 0;
    font->smooth = smooth;
    return 1;
}

FTFONT_API int FT_Font_Set_Back_Mode(FT_Font font, int mode)
{
    if (!FtFontIsValid(font))
        return 0;
    font->backMode = mode;
    return 1;
}

FTFONT_API int FT_Font_Set_AntiTwinkle(FT_Font font, int on)
{
    if (!FtFontIsValid(font))
        return 0;
    font->antiTwinkle = on;
    return 1;
}

FTFONT_API int FT_Font_Set_No_Hinting(FT_Font font, int on)
{
    // Accepted even without an open face, but a create or reset puts the setting back to 0.
    if (!FtFontIsHandle(font))
        return 0;
    font->noHinting = on;
    return 1;
}

FTFONT_API int FT_Font_Set_Gamma_Value(FT_Font font, int gamma)
{
    // These limits keep the exponent 64 / gamma between 2 and 0.2.
    if (!FtFontIsValid(font) || gamma < 32 || gamma > 320)
        return 0;
    // Only the number is stored. The table follows at the next FtFontApplySize that is asked to
    // rebuild it.
    font->gamma = gamma;
    return 1;
}

FTFONT_API int FT_Font_Set_Text_Angle(FT_Font font, int angle)
{
    if (!FtFontIsValid(font))
        return 0;
    // An unchanged angle keeps its factors and skips the trigonometry.
    if (angle == font->angle)
        return 1;
    font->angle = angle;
    // Single precision, as the factors were always computed: 90° gives
    // exactly (0, 64) rather than (0, 63).
    const float theta = static_cast<float>(angle) * 0.0002727077f;
    // The angle counts 64ths of a degree, so 90° is 5760. The casts cut towards zero: at 45° both
    // factors are 45, from 45.25.
    font->cosFactor = static_cast<int>(std::cos(theta) * 64.0f);
    font->sinFactor = static_cast<int>(std::sin(theta) * 64.0f);
    return 1;
}

FTFONT_API int FT_Font_Set_Color_Vector(FT_Font font, int red, int green, int blue, int top)
{
    // The widths belong to the process, not to a font, so any non-null handle will do.
    if (font == nullptr)
        return 0;
    // 5-6-5 without a top field: the layout of surfaces that have no alpha bit.
    if (red == 5 && green == 6 && blue == 5 && top == 0) {
        g_colorVector[0] = 5;
        g_colorVector[1] = 6;
        g_colorVector[2] = 5;
        g_colorVector[3] = 0;
        return 1;
    }
    auto inRange = [](int v) { return v >= 4 && v <= 7; };
    if (!inRange(red) || !inRange(green) || !inRange(blue))
        return 0;
    // With 5-5-5 the caller's top value is ignored and one bit is used.
    if (red == 5 && green == 5 && blue == 5)
        top = 1;
    else if (!inRange(top))
        return 0;
    // Outside 5-5-5 all four widths are at least 4 here, so a sum of 16 leaves only 4-4-4-4.
    if (red + green + blue + top != 16)
        return 0;
    g_colorVector[0] = red;
    g_colorVector[1] = green;
    g_colorVector[2] = blue;
    g_colorVector[3] = top;
    return 1;
}

// ---- Getters ---------------------------------------------------------------

#define FTFONT_GETTER(Type, Name, field) \
    FTFONT_API Type Name(FT_Font font) { return FtFontIsHandle(font) ? font->field : 0; }

// These getters accept a handle without a face, where the cleared record reads as 0. An unknown
// handle also gives 0, so the result cannot tell the two apart.
FTFONT_GETTER(int, FT_Font_Get_DpiX, dpiX)
FTFONT_GETTER(int, FT_Font_Get_DpiY, dpiY)
FTFONT_GETTER(uint32_t, FT_Font_Get_Text_Color, textColor)
FTFONT_GETTER(uint32_t, FT_Font_Get_Crochet_Color, crochetColor)
FTFONT_GETTER(uint32_t, FT_Font_Get_Back_Color, backColor)
FTFONT_GETTER(int, FT_Font_Get_Font_Style, style)
FTFONT_GETTER(int, FT_Font_Get_Smooth, smooth)
FTFONT_GETTER(int, FT_Font_Get_Back_Mode, backMode)
FTFONT_GETTER(int, FT_Font_Get_AntiTwinkle, antiTwinkle)
FTFONT_GETTER(int, FT_Font_Get_Gamma_Value, gamma)
FTFONT_GETTER(int, FT_Font_Get_Text_Height, textHeight)
FTFONT_GETTER(int, FT_Font_Get_Text_LineGap, lineGap)

#undef FTFONT_GETTER

FTFONT_API int FT_Font_Get_Char_Size(FT_Font font, int *width, int *height)
{
    // On failure the outputs are not written; either pointer may be null when only one value is
    // wanted.
    if (!FtFontIsValid(font))
        return 0;
    if (width)
        *width = font->charWidth;
    if (height)
        *height = font->charHeight;
    return 1;
}

FTFONT_API int FT_Font_Get_Pixel_Size(FT_Font font, int *width, int *height)
{
    if (!FtFontIsValid(font))
        return 0;
    if (width)
        *width = font->pixelWidth;
    if (height)
        *height = font->pixelHeight;
    return 1;
}

FTFONT_API int FT_Font_Get_No_Hinting(FT_Font font, int *on)
{
    // Works without an open face, matching the setter.
    if (!FtFontIsHandle(font))
        return 0;
    if (on)
        *on = font->noHinting;
    return 1;
}

FTFONT_API int FT_Font_Get_Text_Angle(FT_Font font, int *angle)
{
    if (!FtFontIsHandle(font))
        return 0;
    if (angle)
        *angle = font->angle;
    return 1;
}

FTFONT_API int FT_Font_Get_Color_Vector(FT_Font, int *red, int *green, int *blue, int *top)
{
    // The font argument is ignored and the call always succeeds, since the widths are
    // process-wide.
    if (red)
        *red = g_colorVector[0];
    if (green)
        *green = g_colorVector[1];
    if (blue)
        *blue = g_colorVector[2];
    if (top)
        *top = g_colorVector[3];
    return 1;
}
