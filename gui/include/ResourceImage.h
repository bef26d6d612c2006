/*
 * ResourceImage.h — images stored in a resource pack (the "PNG" resources
 * of the language's pack, found through CReskeeper::GetResDll), decoded and
 * drawn like image files (GuiDraw.h).
 *
 * The decoded image becomes the library's current image (GetIImage), which
 * the next decode or draw releases.  GUI thread only.
 */
#ifndef GUI_RESOURCEIMAGE_H
#define GUI_RESOURCEIMAGE_H

#include "platform/Types.h"

/* Decodes the resource (name and type as for FindResource, e.g.
 * MAKEINTRESOURCE(630) and L"PNG") into a new current image.  −1 when the
 * resource is missing or empty (the current image is kept); otherwise S_OK,
 * or E_FAIL when it cannot be decoded (the current image is then null). */
int GetImageInferface(HMODULE module, LPCWSTR name, LPCWSTR type);

/* Decodes the resource and draws it scaled into rect; 1 when drawn, 0 when
 * it is missing or cannot be decoded.  No current image is left. */
int DrawImageFromResource(HDC hdc, HMODULE module, LPCWSTR name, LPCWSTR type, const RECT& rect);

#endif  // GUI_RESOURCEIMAGE_H
