/*
 * CMImage.cpp — see sde/CMImage.h.  Reading and decoding are the
 * platform's (platform/ImageCodec.h), with its size limits.
 */
#include "sde/CMImage.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/io/EnginePath.h"
#include "platform/ImageCodec.h"

namespace sde {

// Holds one decoded picture and its size, filled from memory or a file or copied from another
// picture. Both loading routes end in Decode, which drops the old pixels first and sets the new
// fields only after the whole picture is decoded; m_eFailure keeps the reason when it is not.
// Assignment reuses the buffer if m_nCapacity allows, and Clone makes a separate object.
void CMImage::Free() {
  EngineHeapFree(m_pBuf);
  m_pBuf = nullptr;
  m_nCapacity = 0;
}

int CMImage::Decode(const unsigned char* data, int length) {
  // m_nComp is the request going in and the result coming out, so it is read before decoding; a
  // value outside 1 to 4 is passed on as 0.
  const int requested = (m_nComp >= 1 && m_nComp <= 4) ? m_nComp : 0;
  Free();
  m_eFailure = platform::ImageFailure::kDamaged;
  if (!data || length <= 0) return 0;
  platform::ImageDecoder decoder;
  if (!decoder.Open(data, static_cast<size_t>(length), requested)) {
    m_eFailure = decoder.failure();
    return 0;
  }
  // The bound is inclusive, and an m_nMaxSide of 0 or less sets none. LoadFromMemory has no
  // earlier size check of its own, so this one must precede the allocation.
  if (m_nMaxSide > 0 && (decoder.width() > m_nMaxSide || decoder.height() > m_nMaxSide)) {
    m_eFailure = platform::ImageFailure::kTooLarge;
    return 0;
  }
  // The system heap, as the engine heap's free entry expects of pixels it
  // does not own.
  unsigned char* pixels = static_cast<unsigned char*>(std::malloc(decoder.bytes()));
  if (!pixels) {
    m_eFailure = platform::ImageFailure::kTooLarge;  // for the memory there is
    return 0;
  }
  // On failure m_eFailure still holds the kDamaged set at the top.
  if (!decoder.Decode(pixels)) {
    std::free(pixels);
    return 0;
  }
  m_pBuf = pixels;
  m_nWidth = decoder.width();
  m_nHeight = decoder.height();
  m_nComp = decoder.comp();
  m_nCapacity = static_cast<long>(decoder.bytes());
  m_eFailure = platform::ImageFailure::kNone;
  return 1;
}

int CMImage::LoadFromMemory(const unsigned char* data, int length) { return Decode(data, length); }

int CMImage::LoadFromFile(const char* path) {
  wchar_t wide[kMaxEnginePath];
  std::vector<uint8_t> bytes;
  // A picture bounded to a side is refused from the file's first bytes,
  // before the rest of it is read.
  platform::ImageFileLimits limits;
  if (m_nMaxSide > 0) limits.maxSide = m_nMaxSide;
  // A null path, or one that does not fit, counts as kMissing.
  const platform::ImageFailure read = path && MbPathToWide(path, wide)
                                          ? platform::ReadImageFile(wide, bytes, nullptr, limits)
                                          : platform::ImageFailure::kMissing;
  if (read != platform::ImageFailure::kNone) {
    Free();
    m_eFailure = read;
    return 0;
  }
  return Decode(bytes.data(), static_cast<int>(bytes.size()));
}

int CMImage::LoadFromFile(const char* folder, const char* name) {
  // The order is the priority: with both a .bmp and a .png present, the .bmp is tried first, and
  // the .png only if that fails to load.
  static const char* const kExtensions[] = {".bmp", ".png", ".jpg"};
  const int comp = m_nComp;
  platform::ImageFailure failure = platform::ImageFailure::kMissing;
  for (const char* ext : kExtensions) {
    char path[kMaxEnginePath];
    if (!JoinEnginePath(path, folder, name, ext)) continue;
    m_nComp = comp;
    if (LoadFromFile(path)) return 1;
    // The first file there is tells why; missing ones tell nothing.
    if (failure == platform::ImageFailure::kMissing) failure = m_eFailure;
  }
  m_nComp = comp;
  m_eFailure = failure;
  return 0;
}

CMImage& CMImage::operator=(const CMImage* other) {
  if (!other || other == this || !other->m_pBuf) return *this;
  const long need = static_cast<long>(other->m_nWidth) * other->m_nHeight * other->m_nComp;
  // The fields may claim more than the buffer holds: 16 x 8 pixels loaded with 3 components take
  // 384 bytes, but with m_nComp later set to 4 need is 512, and nothing is copied.
  if (need <= 0 || need > other->m_nCapacity) return *this;
  if (need > m_nCapacity) {
    // The new buffer is obtained before the old one is freed, so a failed allocation leaves this
    // picture as it was.
    unsigned char* bigger = static_cast<unsigned char*>(EngineHeapAlloc(static_cast<size_t>(need)));
    if (!bigger) return *this;
    Free();
    m_pBuf = bigger;
    m_nCapacity = need;
  }
  std::memcpy(m_pBuf, other->m_pBuf, static_cast<size_t>(need));
  m_nWidth = other->m_nWidth;
  m_nHeight = other->m_nHeight;
  m_nComp = other->m_nComp;
  return *this;
}

// The caller owns the result and deletes it. A picture without pixels yields a clone with the same
// size fields and no buffer.
CMImage* CMImage::Clone() const {
  CMImage* copy = new CMImage;
  if (!copy) return nullptr;
  const long need = static_cast<long>(m_nWidth) * m_nHeight * m_nComp;
  if (m_pBuf && need > 0) {
    copy->m_pBuf = static_cast<unsigned char*>(EngineHeapAlloc(static_cast<size_t>(need)));
    if (!copy->m_pBuf) {
      delete copy;
      return nullptr;
    }
    std::memcpy(copy->m_pBuf, m_pBuf, static_cast<size_t>(need));
    copy->m_nCapacity = need;
  }
  copy->m_nWidth = m_nWidth;
  copy->m_nHeight = m_nHeight;
  copy->m_nComp = m_nComp;
  return copy;
}

}  // namespace sde
