/*
 * CSdeFont.h — sde::CSdeFont, the engine's text renderer.
 *
 * Draws every text of the system: the map view's labels, contour heights and
 * scale bar, and every text of the GUI library.  A class of static members
 * over the one font object of the font library (fonts/FtFont.h): it loads
 * the font file whole into memory, keeps the settings that callers change
 * for one label and restore afterwards, measures single- and multi-line
 * texts and draws them aligned in rectangles or centred on points.
 *
 * Units and encodings:
 *   - colours are 0x00BBGGRR (red in the low byte, as every engine colour);
 *     the font object holds them as the opaque 0xFFRRGGBB;
 *   - angles are whole degrees, counter-clockwise (the font object holds
 *     1/64 degree);
 *   - sizes and positions are pixels; y grows downwards;
 *   - text is wchar_t holding Unicode, one unit a character; font paths are
 *     code page 936 device paths of at most 259 bytes.
 *
 * Targets: sde::tagUIDRAW of 16 bits (the GUI's surfaces) or 24 bits (the
 * map view's buffers); the font library also draws 1, 8 and 32 bits.
 *
 * Threads and locks: one process-wide recursive kernel mutex, the font
 * mutex, guards the font object, the remembered colours and the font
 * library's memory pool.  Every sequence of calls that sets, measures or
 * draws text is enclosed by the caller in SetEvent(1) … SetEvent(0) on its
 * own thread; the measuring and drawing functions do not take it
 * themselves.  InitFontRender and UnInit take it internally, so loading and
 * unloading are safe against a drawing thread.  The mutex exists from the
 * first SetEvent or load on and lives for the rest of the process.
 *
 * Loading: the first text operation loads the default font
 * (<configuration folder>/YH2312E.ttf) unless InitFontRender was called
 * first.  A failed load is not final: InitFontRender tries again at every
 * call, and text operations try the last path again at most once a second,
 * so text appears as soon as the font file does.  The engine controller's
 * shutdown (UninitSDE) unloads the font before the engine heap goes, and a
 * later InitSDE lets the default font load lazily again.  UnInit must not
 * run from atexit handlers or static destructors: the font library's own
 * statics may already be gone.
 */
#ifndef SDE_CSDEFONT_H
#define SDE_CSDEFONT_H

#include <cstdint>

#include "fonts/tagUIDRAW.h"
#include "sde/CMString.h"
#include "sde/GeoTypes.h"

namespace sde {

struct ST_GEO_FONT;

class CSdeFont {
 public:
  /* Alignment flags of the rectangle forms of DrawTextW. */
  enum : unsigned long {
    kAlignLeft = 0x01,
    kAlignTop = 0x02,
    kAlignRight = 0x10,   // wins over left; neither: centred horizontally
    kAlignBottom = 0x20,  // wins over top; neither: centred vertically
    kDrawBeyond = 0x40    // single character: draw even right of the rectangle
  };

  CSdeFont() {}
  ~CSdeFont() {}
  CSdeFont(const CSdeFont&) {}
  CSdeFont& operator=(const CSdeFont&) { return *this; }

  /* Loads the font file `path` (code page 936 device path) whole into memory
   * and makes it the font: style 0, 15 × 15 pixels, transparent background,
   * opaque black text, smoothing on, hinting off.  Returns 1 on success or
   * when a font is already loaded (the path is then not read), 0 for a null
   * or over-long path, a file that does not open or is empty, or no usable
   * font in it. */
  static int InitFontRender(const char* path);
  /* Unloads the font and ends FreeType.  Text operations then measure 0 and
   * draw nothing until InitFontRender loads a font again. */
  static void UnInit();

  /* on != 0: waits without time limit for the font mutex; 0: releases it.
   * Calls nest on one thread and must balance. */
  static void SetEvent(int on);

  /* Pixel size, each > 0; unchanged when it is already the current one. */
  static void SetFontSize(int width, int height);
  static void SetFontSizeInternal(int width, int height) { SetFontSize(width, height); }
  /* Keeps the size set last (present for symmetry with the other Prev…). */
  static void PrevFontSize() {}
  static void GetFontSize(int& width, int& height);

  /* Remember the current colour and set `color` (0x00BBGGRR); Prev… sets
   * the remembered colour again.  One colour is remembered: two Set… calls
   * then one Prev… give the first of the two. */
  static void SetTextColor(unsigned long color);
  static void PrevTextColor();
  static void SetTextCrochetColor(unsigned long color);
  static void PrevTextCrohetColor();

  /* Style bits of the font library (FT_FONT_STYLE_*); Prev… sets style 0. */
  static void SetFontStyle(int style);
  static void PrevFontStyle();
  /* Text angle in degrees, counter-clockwise; Prev… sets angle 0. */
  static void SetFontAngle(int degrees);
  static void PrevFontAngle();

  /* PrevFontStyle, PrevTextColor, PrevTextCrohetColor; the size stays. */
  static void ResetFont();
  /* Size (as width and height), style, text colour and outline colour of
   * the record, in this order. */
  static void SetFont(ST_GEO_FONT font);
  static void SetFontInternal(ST_GEO_FONT font);

  /* Advance width in pixels of the first n characters (-1: up to the zero);
   * 0 for a null text or without a font. */
  static int GetTextWidth(const wchar_t* text, int n);
  static int GetTextWidth(const CMString& text);
  /* Ascender + descender + 1 of the current size, and the gap the font
   * leaves between lines, in pixels. */
  static int GetTextHeight();
  static int GetTextLineGap();

  /* r = (0, 0, width of the text, text height − line gap). */
  static void GetTextRect(const CMString& text, tagRECT_I& r);
  static void GetTextRect(const wchar_t* text, tagRECT_I& r);
  static void GetCharRect(wchar_t ch, tagRECT_I& r);
  /* Size of a text cut into lines at '\n': right = the widest line, bottom
   * = the lines' heights plus one line gap between neighbours. */
  static void GetRect(const CMString& text, tagRECT_I* r);

  /* Multi-line text placed in r by the alignment flags. */
  static void DrawTextW(tagUIDRAW* target, const CMString& text, tagRECT_I* r, unsigned long flags);
  static void DrawTextW(tagUIDRAW* target, const wchar_t* text, tagRECT_I* r, unsigned long flags);
  /* One character placed in r; a line feed draws nothing; nothing is drawn
   * right of r unless kDrawBeyond. */
  static void DrawTextW(tagUIDRAW* target, wchar_t ch, tagRECT_I* r, unsigned long flags);
  /* The text's box (GetTextRect) centred on p and turned about it by the
   * current angle. */
  static void DrawTextW(tagUIDRAW* target, const wchar_t* text, tagMPOINT p);

 private:
  /* Loads the default font (or the path last asked for) when none is
   * loaded yet; a failed attempt is repeated at most once a second. */
  static void InitFontPara();
};

}  // namespace sde

#endif  // SDE_CSDEFONT_H
