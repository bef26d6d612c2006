/*
 * CQueryDataMng.h — the search data manager: everything the search needs
 * from the current map data set besides the POI records themselves, read
 * from the search record tables (record-table service, engine tool 10)
 * into dictionaries.
 *
 *   fixed-file mode   QueryDataMngOpen: every table of the one data set
 *                     (first layout for data version 0, else second)
 *   base-map mode     OpenBaseMap: classes, divisions, centres, the block
 *                     of each province; LoadBlock(b): the POI header,
 *                     breadth directory, initials, character, phone-area,
 *                     class-range and word tables of data set b
 *
 * Tables read (table: file): 27 data.s1 classes and divisions, 5 data.a1
 * area centres, 16 data.c1 area breadth lists, 22 data.p4 POI header and
 * breadth directory, 23 data.p5 initials pairs, 21 data.p3 characters,
 * 19 data.p1 phone areas, 24 data.p6 class record ranges, 40 data.r3 words,
 * 30 data.x1 cities of the first layout, 28 data.s2 address texts; plus the
 * class alias file Action2Class.txt (code page 936 lines name=class name).
 *
 * Every count and offset taken from a table is checked against the bytes
 * the table holds before it sizes a read or an allocation: a step whose
 * count claims more than is there fails like a failed read.  What was
 * stored before a failure stays.
 *
 * Memory: dictionaries, lists and texts on the engine heap.  Threads: one
 * recursive data lock (DataLock): opening, clearing, LoadBlock and
 * ReleaseBlock hold it; a search task holds it while it collects and
 * orders a pass, a synchronous query for its whole run.  The open count
 * goes up with every open and clear, so a holder of results can tell that
 * the data they were read from are gone.
 */
#ifndef SEARCH_DATA_CQUERYDATAMNG_H
#define SEARCH_DATA_CQUERYDATAMNG_H

#include <cstdint>
#include <cstdio>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Types.h"
#include "sde/CMString.h"
#include "sde/GeoTypes.h"
#include "sde/vector.h"
#include "search/hash_map.h"
#include "search/set.h"

namespace sde {

class CJpIndexList;
class CPoiIdList;
class CRecordDataMng;
class CRecordSet;
class CRecordTable;

/* One big class: its name and the codes of its sub classes (its POI layers). */
struct ST_BigClassEntry {
  CMString strName;
  vector<unsigned char> vecSubClass;
};
/* One sub class: its name and its record range in table 24's list. */
struct ST_SubClassEntry {
  CMString strName;
  uint16_t nRecCount = 0;
  uint32_t nRecOffset = 0;
};
/* First layout: a province and the ids of its cities. */
struct ST_ProvinceEntry {
  CMString strName;
  set<unsigned long> setCity;
};
/* First layout: a city (by city id) and its sub-city codes. */
struct ST_CityEntry {
  ST_GEO_PTXY ptCentre = {0, 0};
  CMString strName;
  set<unsigned long> setSubCity;
};
/* A sub-city of either layout: centre, name, the offset of its road names
 * (first layout), the breadths it covers (owned, may be null). */
struct ST_SubCityEntry {
  ST_GEO_PTXY ptCentre = {0, 0};
  CMString strName;
  uint32_t nRoadOffset = 0;
  CPoiIdList* pBreadths = nullptr;
};
/* Second layout: a province by code and its city codes. */
struct ST_ProvinceEntryN {
  ST_GEO_PTXY ptCentre = {0, 0};
  CMString strName;
  set<unsigned long> setCity;
};
/* Second layout: a city by code, its breadths (owned) and sub-city codes. */
struct ST_CityEntryN {
  ST_GEO_PTXY ptCentre = {0, 0};
  CMString strName;
  CPoiIdList* pBreadths = nullptr;
  set<unsigned long> setSubCity;
};

/* Table 22's header. */
struct ST_PoiHeader {
  uint32_t nBreadthCount;
  uint8_t nFirstLayer;
  uint8_t nLayerCount;
  uint32_t nMaxText1;
  uint32_t nValue10016;
  uint32_t nMaxText2;
};
/* One breadth of table 22's directory. */
struct ST_BreadthDirEntry {
  uint32_t nBreadthId;
  uint32_t nPoiOffset;  // in sub-table 1013; 0: the breadth has no POIs
  int32_t nBaseX;
  int32_t nBaseY;
};
/* One letter pair of the initials index. */
struct ST_InitialsEntry {
  uint32_t nCount;
  uint32_t nIdOffset;    // sub-table 1056
  uint32_t nWordOffset;  // sub-table 1059
};
/* A character's entry list in table 21. */
struct ST_CharIndexEntry {
  uint32_t nCount;
  uint32_t nOffset;  // sub-table 1073
};
/* A group of words that begin with one character (table 40). */
struct ST_WordGroup {
  uint16_t nChar;
  uint16_t nRecordLength;
  uint32_t nOffset;  // sub-table 1183
  uint32_t nCount;
};

class CQueryDataMng : public CMHeapObject {
 public:
  static const int kFileCount = 13;
  static const size_t kMostFoldedNames = 1u << 18;  // names kept by KeepFoldedName
  static const int kInitialsCount = 676;
  static const unsigned kMaxAliasBytes = 4u << 20;  // the class alias file, read whole
  /* Data-file table slot of each file index. */
  static const int kFileSlots[kFileCount];
  /* The file indexes. */
  enum : int {
    FILE_S1 = 0, FILE_ALIAS = 1, FILE_A1 = 2, FILE_P2 = 3, FILE_S2 = 4, FILE_P4 = 5, FILE_X1 = 6,
    FILE_C1 = 7, FILE_P5 = 8, FILE_P3 = 9, FILE_R3 = 10, FILE_P1 = 11, FILE_P6 = 12
  };

  CQueryDataMng();
  ~CQueryDataMng();
  CQueryDataMng(const CQueryDataMng&) = delete;
  CQueryDataMng& operator=(const CQueryDataMng&) = delete;

  /* Opens the search data of the current map data set (the folder is not
   * used: paths come from the path table or the map data manager). */
  bool QueryDataMngOpen(const char* mapFolder);
  bool OpenBaseMap();
  bool LoadTablesV0();
  bool LoadTablesV1();
  /* Base-map mode: the block tables of data set `block` (the classes and
   * aliases are read again first). */
  bool LoadBlock(int block);
  /* Base-map mode: the class tables and the base map's alias file again;
   * the record ranges of the loaded block's sub classes stay. */
  bool ReloadClasses();
  void ReleaseBlock();
  void Clear();
  void ClearClasses();
  void ClearDivisionsAndClasses();
  /* Empties the name dictionaries and the province centres and blocks (part
   * of leaving a map data set, so nothing of it outlives the change). */
  void ClearNamesAndBlocks();

  bool ReadFile(int index, void* buffer, int length);
  int GetFileSize(int index);
  bool ReopenFile(int index);
  bool IsFileOpen(int index) const { return index >= 0 && index < kFileCount && m_fpFiles[index]; }
  void CloseFiles();

  // ---- lookups ----
  uint32_t GetProvinceCodeByName(const CMString& name);
  uint32_t GetCityCodeByName(const CMString& name);
  uint32_t GetSubCityCodeByName(const CMString& name);
  bool GetClassCodesByName(const CMString& name, vector<unsigned char>& codes);
  ST_WordGroup* FindWordGroup(uint16_t ch);
  bool IsProvince(uint32_t code) const;
  bool IsCity(uint32_t code) const;
  bool IsSubCity(uint32_t code) const;
  bool IsZhixiaCity(uint32_t code) const;
  uint32_t GetUpCityIDBySubCityId(uint32_t code) const;
  /* Second layout: a city code of some province that has sub-cities (a
   * code missing from the city table has none). */
  bool IsAreaCity(uint32_t code) const;

  // ---- names by code (null when absent; the text belongs to the manager
  // and stays valid until its dictionaries change) ----
  const wchar_t* GetBigClassNameByID(uint8_t id) const;
  const wchar_t* GetSmallClassNameByID(uint8_t id) const;
  /* First layout: a province by its two-digit id. */
  const wchar_t* GetProvNameByProvID(uint8_t provId) const;
  /* Second layout: a province by its code; null for 0xFFFFFFFF. */
  const wchar_t* GetProvNameByProvID(uint32_t code) const;
  /* First layout: a city by its four-digit id. */
  const wchar_t* GetAreaCityNameByAreaCityID(uint16_t cityId) const;
  /* Second layout: a city with sub-cities, else a province by its code. */
  const wchar_t* GetAreaCityNameByAreaCityID(uint32_t code) const;
  /* A sub-city (first layout), or a sub-city or city (second layout). */
  const wchar_t* GetSubCityNameBySubCityID(uint32_t code) const;
  uint32_t GetBlockWordByCode(uint32_t code) const;
  uint32_t GetProvinceBlockWord(uint32_t code) const;
  bool BuildProvinceBlocks();
  int GetMapBreadthCount();
  /* A new initials node of a pair of capitals, or null (other letters, a
   * failed read). */
  CJpIndexList* CreateInitialsNode(wchar_t first, wchar_t second);
  bool LoadAddressTable();
  void ReleaseAddressTable();
  bool GetAddressText(CMString& out, uint32_t offset);
  /* Readers over a raw POI block of `size` bytes: false when the bytes
   * asked for are not all inside it. */
  bool ReadBytes(const unsigned char* source, uint32_t size, uint32_t& pos, void* dest, uint32_t count);
  bool ReadPoiText(unsigned short*& text, unsigned char& length, const unsigned char* source, uint32_t size,
                   uint32_t& pos);

  /* The file whose checks failed when the search data were last opened
   * ("data.p3" …); empty when they opened whole.  The search reports it
   * instead of answering every key with nothing. */
  const char* GetDamagedFile() const { return m_pDamaged.load(); }
  /* Names file `index` (FILE_S1 …) damaged after the open, when a search
   * finds one of its lists pointing outside what it indexes: the search
   * reports it from then on, and it is listed among the damaged files.  The
   * first file named stays. */
  void MarkDamaged(int index);
  /* Whether every table of the search data loaded (a list outside its file
   * names the file but leaves the tables loaded). */
  bool TablesLoaded() const { return m_bTablesLoaded; }
  /* The character lists of table 21 that hold a folded character (its
   * capital, small and accented forms; see SearchText.h); null when no
   * name holds it. */
  const std::vector<ST_CharIndexEntry>* GetFoldedCharLists(wchar_t folded) const;
  /* The folded names (SearchText.h) of records a name search has read,
   * by block and record: the next key typed rejects those records by
   * their name without reading them again.  Emptied with the tables of
   * the block.  The text given stays valid until the next KeepFoldedName
   * or the tables' change: a caller holds DataLock() while it uses it. */
  bool GetFoldedName(int block, uint32_t record, std::wstring_view& folded) const;
  void KeepFoldedName(int block, uint32_t record, const wchar_t* name);

  int GetDataVersion() const { return m_nDataVersion; }
  std::recursive_mutex& DataLock() const { return m_dataLock; }
  /* Opens and clears so far: data read under one count are gone once it
   * has changed. */
  uint32_t GetOpenCount() const { return m_nOpenCount.load(); }
  /* The record-table service of the map data set (null before it runs). */
  CRecordDataMng* GetRecordService() { return m_pRecordDataMng ? m_pRecordDataMng : RecordService(); }
  int GetLoadedBlock() const { return m_nLoadedBlock; }
  const ST_PoiHeader* GetPoiHeader() const { return m_pPoiHeader; }
  const ST_BreadthDirEntry* GetBreadthDir() const { return m_pBreadthDir; }
  const ST_InitialsEntry* GetInitials() const { return m_aInitials; }

  // ---- the dictionaries (read by the search and its tests) ----
  hash_map<unsigned char, ST_BigClassEntry> m_mapBigClass;
  hash_map<unsigned char, ST_SubClassEntry> m_mapSubClass;
  CMString m_strNation;
  hash_map<unsigned char, ST_ProvinceEntry> m_mapProvince;
  vector<unsigned char> m_vecProvinceCode;
  hash_map<unsigned short, ST_CityEntry> m_mapCity;
  hash_map<unsigned long, ST_SubCityEntry> m_mapSubCity;
  hash_map<unsigned long, ST_ProvinceEntryN> m_mapProvinceN;
  vector<unsigned long> m_vecProvinceCodeN;
  hash_map<unsigned long, ST_CityEntryN> m_mapCityN;
  hash_map<unsigned long, ST_SubCityEntry> m_mapSubCityN;
  ST_PoiHeader* m_pPoiHeader = nullptr;
  ST_BreadthDirEntry* m_pBreadthDir = nullptr;
  hash_map<unsigned long, unsigned short> m_mapBreadthIndex;
  ST_InitialsEntry m_aInitials[kInitialsCount];
  hash_map<unsigned short, ST_CharIndexEntry> m_mapCharIndex;
  hash_map<unsigned short, unsigned long> m_mapPhoneArea;
  hash_map<CMString, CMString> m_mapAreaCode;
  hash_map<unsigned short, ST_WordGroup> m_mapWordIndex;
  hash_map<CMString, unsigned char> m_mapProvinceByName;
  hash_map<CMString, unsigned short> m_mapCityByName;
  hash_map<CMString, unsigned long> m_mapSubCityByName;
  hash_map<CMString, vector<unsigned char>> m_mapClassByName;
  hash_map<CMString, unsigned long> m_mapProvinceByNameN;
  hash_map<CMString, unsigned long> m_mapCityByNameN;
  hash_map<unsigned long, ST_GEO_PTXY> m_mapProvinceCentre;
  hash_map<unsigned long, unsigned long> m_mapProvinceBlock;

 private:
  CRecordDataMng* RecordService();
  bool OpenTable(CRecordTable& table, int& length);
  // Reading steps; block −1 fixed file, −2 base map, 0.. one data set.
  bool ReadClassesAndDivisionsV0(int block);
  bool ReadClassesV1(CRecordTable& table, CRecordSet& head, int length);
  bool ReadClassesAndDivisionsV1(int block, bool classesOnly);
  /* `read`, when given, gets every centre the table holds by its code. */
  bool ReadCentres(int block, bool baseMap, std::unordered_map<uint32_t, ST_GEO_PTXY>* read = nullptr);
  bool ReadPoiTable(int block);
  bool ReadCitiesV0(int block);
  bool ReadBreadthLists(int block, bool secondLayout);
  bool ReadInitials(int block);
  /* Table tableId of a block: a head set giving a count, then that many
   * records of recordSet, each handed to each; false when the table or a
   * record is missing or the records would not fit. */
  bool ReadCountedRecords(int tableId, int block, int headSet, int countField, int recordSet,
                          const std::function<void(CRecordSet&)>& each);
  bool ReadCharIndex(int block);
  /* The folded character map over m_mapCharIndex. */
  void BuildFoldedChars();
  /* Whether every list of the character and pair indexes lies inside its
   * table: a cut file is refused when it opens, not key by key. */
  bool CheckCharLists(int block);
  bool CheckInitialsLists(int block);
  /* The same for the phone-area blocks and their number lists (table 19),
   * the class ranges (table 24) and the word records and their id lists
   * (table 40): each list the head points at ends inside its file, so a
   * file cut short, even by its last byte, is named when it opens. */
  bool CheckPhoneLists(int block);
  /* Whether table 5 fits the divisions of table 27: every division that
   * covers sheets of the set (table 16) has a centre, and every division's
   * centre lies in the set's sheets; a cut or overwritten table reads
   * record by record and is caught only so.  `read` is what ReadCentres
   * gave. */
  bool CheckCentres(const std::unordered_map<uint32_t, ST_GEO_PTXY>& read);
  bool CheckClassRanges(int block);
  bool CheckWordLists(int block);
  bool ReadPhoneIndex(int block);
  void FillAreaCodes();
  bool ReadClassRanges(int block);
  bool ReadWordIndex(int block);
  /* Applies the alias lines of a NUL-terminated buffer of `size` bytes. */
  void ApplyAliases(const char* buffer, int size);
  /* Reads a whole file index and applies it (absent or short files: true). */
  bool ReadAliasFile(int index);
  void AddClassName(const CMString& name, unsigned char code);
  void ClearAreas();
  void FreeBlockTables();
  /* The device path of file index (null when the set has none). */
  const char* FilePath(int index) const;
  /* Lists the file named damaged, if it is one of the set's files. */
  void ReportDamaged();

  mutable std::recursive_mutex m_dataLock;
  std::atomic<uint32_t> m_nOpenCount{0};
  int m_nLoadedBlock = -1;
  CRecordDataMng* m_pRecordDataMng = nullptr;
  FILE* m_fpFiles[kFileCount];
  int m_nDataVersion = 0;
  CRecordTable* m_pAddressTable = nullptr;
  int m_nFirstLayoutCities = 0;  // cities of table 27, the count table 30 holds
  std::atomic<const char*> m_pDamaged{""};  // a static name; read by the screens' thread
  bool m_bTablesLoaded = true;
  std::unordered_map<wchar_t, std::vector<ST_CharIndexEntry>> m_mapFoldedChars;
  // The kept folded names: their texts one after another, and an open-
  // addressed table (a power of two, at most half full) of where each is.
  struct ST_FoldedName {
    uint64_t nKey;
    uint32_t nAt;
    uint32_t nLength;  // kNoName: an empty slot
  };
  static const uint32_t kNoName = 0xFFFFFFFFu;
  void ClearFoldedNames();
  const ST_FoldedName* FindFoldedName(uint64_t key) const;
  std::vector<ST_FoldedName> m_aFoldedNames;
  std::wstring m_strFoldedNames;
  size_t m_nFoldedNames = 0;
};

}  // namespace sde

#endif  // SEARCH_DATA_CQUERYDATAMNG_H
