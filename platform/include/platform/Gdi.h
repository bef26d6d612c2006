/*
 * Gdi.h — device contexts, bitmaps, brushes, pens and the pixel operations of
 * the device platform layer, on memory surfaces.
 *
 * Every screen of the system paints through these: the GUI framework's
 * off-screen surfaces and transitions, the program's screenshot, the compass
 * rose, the map screens copying the engine's frames.  The screen itself is a
 * memory surface too (Display.h); GetDC(NULL) or GetDC(window) draws on it.
 *
 * Units and encodings:
 *  - Coordinates are pixels, x to the right, y downward; rectangles are
 *    half-open (right and bottom excluded).
 *  - COLORREF is 0x00BBGGRR (red in the low byte).
 *  - Surfaces hold 1 (palette), 8 (palette), 16, 24 or 32 bits per pixel.
 *    16 bits: BI_RGB is X1R5G5B5; BI_BITFIELDS with masks F800/07E0/001F is
 *    R5G6B5 (the screen's format), with 7C00/03E0/001F X1R5G5B5.  24 bits
 *    store blue, green, red bytes; 32 bits blue, green, red, alpha.  Rows
 *    take ((width × bits + 31) / 32) × 4 bytes; a DIB with a negative
 *    biHeight runs top-down, else bottom-up.  Channels of 5 or 6 bits widen
 *    to 8 by repeating their top bits and narrow by truncation.
 *  - AlphaBlend with AC_SRC_ALPHA expects premultiplied 32-bit sources, as
 *    the device's GDI does: dst = src × k + dst × (1 − srcA × k), k = the
 *    constant alpha / 255.  Without AC_SRC_ALPHA: dst = src × k + dst × (1 − k).
 *    Results are rounded to the nearest 8-bit value.
 *  - StretchBlt, TransparentBlt and AlphaBlend sample the nearest source
 *    pixel (the device's COLORONCOLOR mode): destination column i of a
 *    stretch of ws source to wd target columns reads source column
 *    (2i + 1) × ws / (2 wd), rounded down.
 *
 * Clipping: every operation is clipped to the target surface (and, for a
 * window's DC, to the window); source pixels outside the source surface are
 * never read and leave their target pixels untouched.  Nothing fails because
 * a rectangle sticks out of a surface.
 *
 * Left out: text output (DrawText, ExtTextOut: the system draws text with its
 * own font library), regions, mapping modes, ellipses and arcs.
 *
 * Threads: objects may be created and used on any thread.  A DC and the
 * bitmap selected into it must be drawn by one thread at a time (as on the
 * device); the handle tables are locked internally.  A bitmap selected into a
 * DC or deleted while selected stays alive until the DC lets it go.
 */
#ifndef PLATFORM_GDI_H
#define PLATFORM_GDI_H

#include "platform/Types.h"

/* ---- Records --------------------------------------------------------------- */

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD, *LPRGBQUAD;

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER, *PBITMAPINFOHEADER;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO, *PBITMAPINFO;

/* The file header of a .bmp file; packed as it lies in the file. */
#pragma pack(push, 2)
typedef struct tagBITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
} BITMAPFILEHEADER, *LPBITMAPFILEHEADER;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(RGBQUAD) == 4, "RGBQUAD is 4 bytes");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
static_assert(sizeof(BITMAPFILEHEADER) == 14, "BITMAPFILEHEADER is 14 bytes");
#endif

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits; /* the pixels of a DIB section; null for other bitmaps */
} BITMAP, *PBITMAP, *LPBITMAP;

typedef struct tagDIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
} DIBSECTION, *LPDIBSECTION;

typedef struct tagLOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
} LOGPEN, *LPLOGPEN;

typedef struct tagLOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  LONG_PTR lbHatch;
} LOGBRUSH, *LPLOGBRUSH;

typedef struct _BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
} BLENDFUNCTION, *PBLENDFUNCTION;

/* ---- Constants ------------------------------------------------------------- */

#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
#define BI_BITFIELDS 3L
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

/* Raster operations of BitBlt, StretchBlt and PatBlt. */
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01

/* Stock objects. */
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_PALETTE 15

#define PS_SOLID 0
#define PS_DASH 1
#define PS_NULL 5
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL

#define TRANSPARENT 1
#define OPAQUE 2

#define ALTERNATE 1
#define WINDING 2

#define COLORONCOLOR 3
#define HALFTONE 4

#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_MEMDC 10

#define CLR_INVALID 0xFFFFFFFFu

/* GetDeviceCaps indices. */
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14

/* ---- Device contexts ------------------------------------------------------- */

/* A memory DC; hdc is ignored except as a compatibility hint (null allowed).
   It starts with a 1 × 1 monochrome stock bitmap selected. */
PLATFORM_API HDC CreateCompatibleDC(HDC hdc);
PLATFORM_API BOOL DeleteDC(HDC hdc);
/* The DC of a window's client area on the screen surface; NULL → the whole
   screen.  Give it back with ReleaseDC. */
PLATFORM_API HDC GetDC(HWND hWnd);
PLATFORM_API HDC GetWindowDC(HWND hWnd);
PLATFORM_API int ReleaseDC(HWND hWnd, HDC hdc);
PLATFORM_API int GetDeviceCaps(HDC hdc, int index);
PLATFORM_API int SaveDC(HDC hdc);
PLATFORM_API BOOL RestoreDC(HDC hdc, int savedDc);

/* ---- Objects --------------------------------------------------------------- */

PLATFORM_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
PLATFORM_API BOOL DeleteObject(HGDIOBJ obj);
PLATFORM_API int GetObject(HGDIOBJ obj, int size, LPVOID buffer);
PLATFORM_API DWORD GetObjectType(HGDIOBJ obj);
PLATFORM_API HGDIOBJ GetStockObject(int index);
PLATFORM_API HGDIOBJ GetCurrentObject(HDC hdc, UINT type);

/* A bitmap in the format of what hdc has selected (the screen's 16-bit
   R5G6B5 for a window or screen DC); its pixels start black. */
PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
/* A bitmap of planes × bitsPerPixel (1, 8, 16 = X1R5G5B5, 24, 32), top-down
   rows of the DIB row size, initialised from bits when given. */
PLATFORM_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
/* A DIB section: its pixels (zeroed) are returned in *bits and may be read
   and written directly while the bitmap lives.  Only DIB_RGB_COLORS; bit
   counts 1, 8 (colour table of biClrUsed or 2^bits entries), 16, 24, 32;
   hSection must be null. */
PLATFORM_API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE hSection,
                                      DWORD offset);

PLATFORM_API HBRUSH CreateSolidBrush(COLORREF color);
PLATFORM_API HPEN CreatePen(int style, int width, COLORREF color);
PLATFORM_API HPEN CreatePenIndirect(const LOGPEN* logPen);

/* ---- Attributes ------------------------------------------------------------ */

PLATFORM_API COLORREF SetTextColor(HDC hdc, COLORREF color);
PLATFORM_API COLORREF GetTextColor(HDC hdc);
PLATFORM_API COLORREF SetBkColor(HDC hdc, COLORREF color);
PLATFORM_API COLORREF GetBkColor(HDC hdc);
PLATFORM_API int SetBkMode(HDC hdc, int mode);
PLATFORM_API int GetBkMode(HDC hdc);
PLATFORM_API int SetPolyFillMode(HDC hdc, int mode);
PLATFORM_API int SetStretchBltMode(HDC hdc, int mode);
/* Moves the DC's drawing origin: logical (0,0) lands on this pixel. */
PLATFORM_API BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous);
PLATFORM_API BOOL GetViewportOrgEx(HDC hdc, LPPOINT origin);
/* Narrows drawing to the given rectangle (logical coordinates); restored by
   RestoreDC.  Returns 1 (null region) when nothing is left, else 2. */
PLATFORM_API int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_API int GetClipBox(HDC hdc, LPRECT rect);

/* ---- Drawing --------------------------------------------------------------- */

PLATFORM_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
PLATFORM_API COLORREF GetPixel(HDC hdc, int x, int y);
PLATFORM_API int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
PLATFORM_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_API BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous);
/* A line from the current position to (x, y), the end point excluded. */
PLATFORM_API BOOL LineTo(HDC hdc, int x, int y);
PLATFORM_API BOOL Polyline(HDC hdc, const POINT* points, int count);
/* Filled with the brush (fill mode ALTERNATE or WINDING; a pixel is inside
   when its centre is), outlined with the pen. */
PLATFORM_API BOOL Polygon(HDC hdc, const POINT* points, int count);

/* ---- Block transfers ------------------------------------------------------- */

PLATFORM_API BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop);
PLATFORM_API BOOL PatBlt(HDC dst, int x, int y, int width, int height, DWORD rop);
/* Extents must be positive (no mirroring). */
PLATFORM_API BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int wSrc,
                             int hSrc, DWORD rop);
/* Copies (stretching) all source pixels except those of the key colour. */
PLATFORM_API BOOL TransparentBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int wSrc,
                                 int hSrc, UINT keyColor);
/* As TransparentBlt; the source may be a DC or a bitmap handle. */
PLATFORM_API BOOL TransparentImage(HDC dst, int x, int y, int width, int height, HANDLE src, int xSrc, int ySrc,
                                   int wSrc, int hSrc, COLORREF keyColor);
PLATFORM_API BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int wSrc,
                             int hSrc, BLENDFUNCTION blend);
/* Copies a band of a 24-bit BI_RGB top-down DIB (biHeight < 0) to the DC,
   unstretched.  bits holds `lines` rows starting at image row startScan
   (rows padded to 4 bytes); the source rectangle (xSrc, ySrc, width,
   height) counts rows from the image's top.  Only source pixels inside the
   image, inside the rows given and inside biSizeImage (when set) are read;
   the target is clipped to the DC.  Returns the number of rows given (0 on
   bad arguments: another format, a bottom-up DIB, a null pointer). */
PLATFORM_API int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                                   UINT startScan, UINT lines, const void* bits, const BITMAPINFO* bmi,
                                   UINT colorUse);

#ifdef __cplusplus

namespace platform {
namespace gdi {

/* Turns straight-alpha 32-bit pixels (B, G, R, A) into the premultiplied form
   AlphaBlend expects; count pixels, in place. */
PLATFORM_API void PremultiplyBgra(void* pixels, size_t count);

/* Number of live (not deleted) bitmaps, brushes, pens and DCs, for leak checks
   in tests; stock objects are not counted. */
PLATFORM_API size_t LiveObjectCount();

}  // namespace gdi
}  // namespace platform
#endif

#endif /* PLATFORM_GDI_H */
