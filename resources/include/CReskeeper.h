/*
 * CReskeeper.h — the resource manager: the one place where the screens get
 * their images and texts.
 *
 * It opens the resource pack of the configured language ("Respack.rpk" or
 * another language's pack with the same ids) as a data file and hands out
 * bitmaps by numeric id, reference-counted, and strings by id.  The program
 * binds it at start-up: Instance(), then SetResDll(<language folder>\<pack
 * file name from "language.ini">, true, true).  The pack is data only and
 * must lie directly in the language folder ("\APP\Language" unless
 * SetLanguageFolder names the one the device configuration gives); any
 * other path is refused.
 *
 * Bitmap ids are 0 … 65535 (the pack's id range); the tables grow on demand
 * (to id + 100 slots).  A release below zero is ignored, so a bitmap still in
 * use is never freed by an unbalanced release.
 *
 * Threads: no lock; the GUI thread only.
 */
#ifndef RESOURCES_CRESKEEPER_H
#define RESOURCES_CRESKEEPER_H

#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "platform/Types.h"

class CReskeeper {
 public:
  /* The singleton, made on the first call and never destroyed. */
  static CReskeeper* Instance();
  /* ReleaseAll(force) on the singleton when it exists; else true. */
  static bool Release(bool force);

  /* Switches the resource pack: all bitmaps released (refused, false and
     nothing changed, when some are still referenced and force is false),
     the current pack closed, the one at path opened.  True when the new pack
     is open.  A path outside the language folder is refused up front (false,
     nothing changed). */
  bool SetResDll(const wchar_t* path, bool releaseOnZero, bool force);
  HINSTANCE GetResDll() const { return m_hResDll; }

  /* The bitmap of id, loaded on first request, with one more reference;
     null (nothing counted) when it cannot be loaded. */
  HBITMAP RequestBmp(int id);
  /* Drops one reference; at zero, with release-on-zero set, the bitmap is
     deleted.  Ignored for unknown ids, empty slots and a count of 0. */
  void ReleaseBmp(int id);
  /* Copies string id into buffer (capacity in characters, truncated and
     terminated); the number of characters copied, 0 when missing. */
  int RequestString(int id, wchar_t* buffer, int capacity);
  /* Most bitmaps loaded at once; n < 2 means no limit. */
  void SetMaxHandle(int n);

  /* The device folder packs are opened from (default "\APP\Language"). */
  void SetLanguageFolder(const wchar_t* folder);
  const std::wstring& GetLanguageFolder() const { return m_languageFolder; }

 protected:
  CReskeeper();
  ~CReskeeper();
  CReskeeper(const CReskeeper&) = default;
  CReskeeper& operator=(const CReskeeper&) = default;

  bool ReleaseAll(bool force);
  /* Deletes every loaded bitmap nobody references; true when one went. */
  bool GetFreeHandle();
  bool InLanguageFolder(const std::wstring& path) const;

  HINSTANCE m_hResDll = nullptr;
  std::vector<HBITMAP> m_bitmaps;
  std::vector<int> m_refs;
  int m_tableSize = 500;
  int m_maxHandle = -1;
  int m_loaded = 0;
  bool m_releaseOnZero = false;
  std::wstring m_languageFolder;

  static CReskeeper* g_instance;
};

#endif  // RESOURCES_CRESKEEPER_H
