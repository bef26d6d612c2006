/*
 * ResourceImage.cpp — see ResourceImage.h.
 */
#include "ResourceImage.h"

#include "ImageSlot.h"
#include "platform/Resource.h"

// Loads an image from a module's resources into the shared current-image slot, and can draw it
// once and empty the slot. A missing or empty resource gives -1 and undecodable data E_FAIL, both
// negative, which DrawImageFromResource relies on.
int GetImageInferface(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC res = FindResource(module, name, type);
  if (!res) return -1;
  const DWORD size = SizeofResource(module, res);
  const void* data = size ? LockResource(LoadResource(module, res)) : nullptr;
  if (!data) return -1;
  std::unique_ptr<platform::Image>& image = gui::CurrentImage();
  image.reset(new platform::Image());
  if (!image->LoadMemory(data, size)) {
    image.reset();
    return E_FAIL;
  }
  return S_OK;
}

int DrawImageFromResource(HDC hdc, HMODULE module, LPCWSTR name, LPCWSTR type, const RECT& rect) {
  std::unique_ptr<platform::Image>& image = gui::CurrentImage();
  if (GetImageInferface(module, name, type) < 0) {
    image.reset();
    return 0;
  }
  const BOOL drawn = image && image->Draw(hdc, rect);
  // The slot is emptied whether or not drawing worked.
  image.reset();
  return drawn ? 1 : 0;
}
