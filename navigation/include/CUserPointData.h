/*
 * CUserPointData.h — point lists: small file-backed lists of places the user
 * met in the search screens, kept apart from the user database.  Each list
 * lives in one binary file, a 256-byte header and one 176-byte record per
 * place, oldest first; every change rewrites the whole file.  The search
 * history (CUserHistoryManager, "history.dat", newest last, bounded) is the
 * list in use; favourites (unique names) and two plain lists share the
 * format.
 *
 * File format (integers little-endian, texts in code page 936, each
 * NUL-terminated within its field and zero after):
 *   header  0 u32 date (year << 16 | month << 8 | day), 4 u32 file size
 *           (256 + count × 176), 8 u16 record size 176, 10 u16 count,
 *           12 u16 header size 256, zero to 256;
 *   record  0 i32 latitude × 100000, 4 i32 longitude × 100000, 8 zero,
 *           12 i32 id or icon (−1 none), 16 u32 road segment (all bits
 *           set: none), 20 zero, 32 telephone (13 bytes), 46 name (64
 *           bytes), 111 address (63 bytes), 175 zero.
 * Records are read and written field by field; texts are cut on a
 * character boundary to fit their field, when added and when read.
 *
 * Failures: a missing, short or inconsistent file gives an empty list and
 * stays on disk until the next write; a change that cannot be written
 * returns 0 and stays in memory, and is reported (SaveReports.h: told
 * once until a write works again), so callers may leave the result.
 * Writes replace the file atomically, so a crash leaves the old or the new
 * file.
 *
 * Threads: GUI thread only; nothing is locked.
 */
#ifndef NAVIGATION_CUSERPOINTDATA_H
#define NAVIGATION_CUSERPOINTDATA_H

#include <cstdint>
#include <string>
#include <vector>

#include "sde/_tagOUID.h"

/* One place of a point list. */
struct StUserWayPoint {
  /* Field sizes in the file, terminator included. */
  static const int kTelephoneBytes = 14;
  static const int kNameBytes = 65;
  static const int kAddressBytes = 64;
  static const int kSize = 176;

  int32_t latitude = 0;   // degrees × 100000 (the map point's y)
  int32_t longitude = 0;  // degrees × 100000 (the map point's x)
  int32_t id = 0;         // the search result's id or icon, −1 for none
  sde::_tagOUID road;     // road segment of the result; invalid for none
  std::wstring telephone;
  std::wstring name;
  std::wstring address;

  /* The record as its 176 file bytes, and back (false for fewer bytes). */
  void ToBytes(unsigned char* out) const;
  bool FromBytes(const unsigned char* in, size_t size);
  /* Cuts every text to what its field holds, on a character boundary. */
  void FitFields();
};

/* The first 256 bytes of a point-list file. */
struct StWayPointFileHeader {
  static const int kSize = 256;
  uint32_t date = 0;
  uint32_t fileSize = 0;
  uint16_t recordSize = StUserWayPoint::kSize;
  uint16_t count = 0;
  uint16_t headerSize = kSize;
};

class CUserPointDataBase {
 public:
  CUserPointDataBase() = default;
  virtual ~CUserPointDataBase();
  CUserPointDataBase(const CUserPointDataBase&) = delete;
  CUserPointDataBase& operator=(const CUserPointDataBase&) = delete;

  /* Binds the list to folder\fileName (device path; the folder is made
   * when missing) and loads at most limit records of the file.  0 for a
   * null text or a limit below 1; 1 otherwise, also when the file is
   * missing or unreadable (the list is then empty). */
  virtual int Init(const wchar_t* folder, const wchar_t* fileName, int limit);
  /* Empties the list and deletes the file: 1 when a file was deleted. */
  virtual int DeleteAll();
  /* Removes the entry handed out by GetList: the write's result, 0 when
   * not found. */
  virtual int Delete(StUserWayPoint* record);
  /* Appends a copy: the write's result. */
  virtual int Add(StUserWayPoint* record);
  /* Copies update over the entry held at record: the write's result, 0
   * when not found. */
  virtual int Update(StUserWayPoint* record, StUserWayPoint* update);
  virtual int GetCount();
  /* Appends the held entries, oldest first, without emptying list; they
   * stay owned by the list. */
  virtual void GetList(std::vector<StUserWayPoint*>& list);
  virtual int IsExists(const wchar_t* name);
  virtual int IsExists(const wchar_t* name, long longitude, long latitude);

 protected:
  /* Rewrites the file from the list; deletes it for an empty list. */
  int Save();
  void Load();
  void Clear();
  std::wstring FilePath() const;
  /* Appends a copy with fitted texts and writes. */
  int Append(const StUserWayPoint& record);
  int Find(const StUserWayPoint* record) const;

  std::vector<StUserWayPoint*> m_records;
  std::wstring m_folder;
  std::wstring m_fileName;
  int m_limit = 0;
};

/* The search history: a place met again moves to the end; the oldest
 * entries go beyond the limit. */
class CUserHistoryManager : public CUserPointDataBase {
 public:
  int Add(StUserWayPoint* record) override;
  /* Moves the entry *record to the end and points *record at the moved
   * entry: 1, also when it is the newest already (nothing written then); 0
   * when not found. */
  int SetToTop(StUserWayPoint** record);
};

/* Favourites: a name already in the list gets " 1", " 2" … appended,
 * shortening the name on a character boundary to keep 64 bytes. */
class CUserFavouriteManager : public CUserPointDataBase {
 public:
  int Add(StUserWayPoint* record) override;
};

class CUserWayPointManager : public CUserPointDataBase {};
class CUserPersonalInfoManager : public CUserPointDataBase {};

#endif  // NAVIGATION_CUSERPOINTDATA_H
