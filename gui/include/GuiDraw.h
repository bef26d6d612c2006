/*
 * GuiDraw.h — image, bitmap and text drawing of the GUI library.
 *
 * Bitmaps are drawn with placement codes (low byte only): horizontal mode
 * code & 0xF0 — 0x20 centre, 0x40 right, 0x80 stretch, else left; vertical
 * mode code & 0x0F — 2 centre, 4 bottom, 8 stretch, else top.  In use: 136
 * stretched both ways, 34 centred, 17 left/top at own size, 18 left and
 * vertically centred, 66 right and vertically centred.
 *
 * Text goes through the engine's renderer (sde::CSdeFont) under its
 * process-wide font lock, straight into the 16-bit pixels of the main
 * frame's surfaces.  FT_DrawText flags: 0x01 left, 0x10 right, neither
 * centred; 0x02 top, 0x20 bottom, neither centred; 0x40 no clamping to the
 * rectangle's left/top and no suppression at its right edge; 0x80 wrap at
 * the right edge, between words.  Glyphs never leave the target surface.
 *
 * Colours are 0x00BBGGRR.  The text state (size, colours, style, angle,
 * each with one remembered previous value) is process-wide and used from
 * the GUI thread only.
 */
#ifndef GUI_GUIDRAW_H
#define GUI_GUIDRAW_H

#include "platform/Gdi.h"
#include "platform/Imaging.h"
#include "platform/Types.h"

#include <string>
#include <vector>

/* Decodes the file and draws it scaled into rect; 1 when drawn, 0 when it
 * cannot be decoded. */
int DrawImageFile(HDC hdc, const wchar_t* path, const RECT& rect);
/* The image decoded last and not yet drawn, or null. */
platform::Image* GetIImage();

HBITMAP SafeAlphaBlend(HBITMAP bmp, HDC hdc, int x, int y, int width, int height, unsigned int placement);
HBITMAP TransParantBackColor(HBITMAP bmp, HDC hdc, int x, int y, int width, int height, COLORREF key,
                             unsigned int placement);
void AlphaBlendColor(HDC hdc, int x, int y, int width, int height, COLORREF color, int opacity);

int FT_SetFontPath(const wchar_t* path);
/* Returns the colour that was current. */
COLORREF FT_SetTextColor(COLORREF color);
int FT_PrevTextColor();
COLORREF FT_SetTextCrochetColor(COLORREF color);
int FT_PrevTextCrochetColor();
int FT_SetFontStyle(int style);
int FT_PrevFontStyle();
int FT_SetFontAngle(int angle);
int FT_PrevFontAngle();
/* Returns the width given. */
int FT_SetFontSize(int width, int height);
void FT_PrevFontSize();
void FT_GetFontSize(int& width, int& height);
COLORREF FT_GetTextColor();
int FT_GetTextHeight();
void FT_GetTextRect(const wchar_t* text, RECT& rect);
/* Leading characters that fit in width. */
int FT_GetVisableCount(const wchar_t* text, int width);
/* Leading characters of the first line when text wraps at width: up to
 * its last space, or its last place beside a CJK character, that fits; a
 * word wider than width alone is broken where it reaches the edge.  At
 * least one character of a non-empty text. */
int FT_GetLineBreak(const wchar_t* text, int width);
/* text as one line of at most width at the current font size: whole when
 * it fits, else its start and its end with "..." between them, so that
 * texts that differ only towards their end (names of one district, times
 * of one day) still read apart. */
std::wstring FT_ShortenMiddle(const wchar_t* text, int width);
/* text for a place of one row (a list cell, a field, a data value): each
 * line break (CR LF, CR or LF) a space, so a name that holds one (a track
 * named in a file from elsewhere) stays on its row. */
std::wstring FT_OneRow(const std::wstring& text);
/* The lines of a list's page as they fit width: each as FT_ShortenMiddle
 * gives it; where two different texts would still read the same, each
 * starts with "..." shortly before the place they part. */
std::vector<std::wstring> FT_ShortenRows(const std::vector<std::wstring>& texts, int width);
/* Lines drawn (1 + wraps, at the places FT_GetLineBreak gives); count -1: up to the terminating zero.  Draws only
 * into the main frame's three memory surfaces.  A whole text (count -1 or
 * its length) of one line (no line feed, no wrap flag 0x80) wider than
 * rect is drawn as FT_ShortenMiddle gives it, unless drawn beyond rect
 * (flag 0x40) or rect is too narrow for the dots and two of its
 * characters. */
int FT_DrawText(HDC hdc, const wchar_t* text, int count, const RECT& rect, unsigned int flags);
/* 1 when the last FT_DrawText did not keep its text in its rectangle:
 * characters left out beyond the right edge (with no "..." in their place)
 * or on a line below it, or, drawn beyond the rectangle (flag 0x40), one
 * line wider than it. */
int FT_LastTextCut();
/* The form with "..." that the last FT_DrawText drew in place of its
 * text; empty when it drew the text itself. */
const std::wstring& FT_LastTextShortened();
/* 1 and the box (screen pixels) of the pixels that the last FT_DrawText
 * changed, once: a second call, or one after a drawing that changed no
 * pixel, returns 0. */
int FT_TakeLastTextBox(RECT& box);

#endif  // GUI_GUIDRAW_H
