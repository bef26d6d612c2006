/*
 * tagUIDRAW.h — the pixel target that text and map drawing write into.
 *
 * Shared by the font library (FT_Font_Text_Out), the engine's text renderer
 * and the map view: the engine includes this header rather than declaring
 * its own copy, so the three agree on one layout.
 *
 * Rows run top-down; `pitch` is the byte distance from one row to the next.
 * Pixel layouts by depth: 1 bit (most significant bit first), 8 bits (one
 * byte), 16 bits (little-endian word), 24 bits (bytes blue, green, red) and
 * 32 bits (bytes blue, green, red, alpha).  The record does not own `pixels`.
 * A negative pitch makes a bottom-up picture: `pixels` still points at the top
 * row, which then lies at the end of the pixel memory.
 */
#ifndef FONTS_TAGUIDRAW_H
#define FONTS_TAGUIDRAW_H

namespace sde {

struct tagUIDRAW {
    int width;              // pixels per row
    int height;             // rows
    int bpp;                // bits per pixel: 1, 8, 16, 24 or 32
    int pitch;              // bytes from the start of one row to the next
    unsigned char *pixels;  // first byte of the top row; null while no buffer exists
};

// The lowest address of a picture's pixel memory: the top row of a top-down
// picture, the bottom row of a bottom-up one.  AGG's rendering buffer takes
// this address together with a negative stride.
inline unsigned char *PixelMemoryStart(const tagUIDRAW &t) {
    return t.pitch < 0 ? t.pixels + static_cast<long>(t.pitch) * (t.height - 1) : t.pixels;
}

} // namespace sde

#endif // FONTS_TAGUIDRAW_H
