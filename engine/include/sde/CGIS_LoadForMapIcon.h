/*
 * CGIS_LoadForMapIcon.h — map and vehicle icons (loader kind 8).
 *
 * An icon id is class (id >> 16) and index (low 16 bits, signed):
 *
 *   0     default marker (index 0 only)    drawn, no image
 *   1     icon pack B data.b0              loaded whole on first need
 *   2     icon pack F data.i1              one icon at a time
 *   3     waypoints 0..4                   C/wp/1..5
 *   4     screen cursor                    C/cursor/1
 *   5     vehicle 2-D frames 1..24         vehicle zip "1".."24", else C/vehicle2d/
 *   6     vehicle 3-D                      vehicle zip "3d", else C/vehicle3d/1
 *   7     screen centre                    C/center/1
 *   8     real vehicle 2-D frames 1..24    C/real2d/
 *   9     real vehicle 3-D                 C/real3d/1
 *   10+   bitmaps registered in memory (key = id), else icon sources (folder/index)
 *
 * C is the engine configuration folder (the one the engine was started
 * with, else the program folder + "\cfg2"); a
 * file name is tried with ".bmp", then ".png".  Images are decoded once and
 * kept; so is a failed load (a missing or broken picture is looked for once,
 * not on every frame), in flags as bounded as the slots they mark, until
 * the map data set changes (a new card may bring the pictures), the vehicle
 * icons are replaced or, for the configuration folder's images, that folder
 * changes.  A symbol picture of an icon source (the user's waypoint
 * symbols) is bounded as a symbol: a file above kMaxSymbolFileBytes is
 * refused from its size, unread, and one wider or taller than
 * kMaxSymbolSide from its header, before memory is taken for its pixels,
 * so eighty hostile symbols cost what eighty symbols cost.  When no file
 * of a number gives a picture, each one there that is refused (too large,
 * damaged) or cannot be read (a folder, a pipe) is named in the
 * damaged-files list as a map symbol, once (none there: the ".png"), and
 * the points it would mark are drawn without it.  Each refusal is also
 * remembered across start-ups, in "SymbolRefusals.txt" of the
 * configuration folder (below), while the file keeps its size, time and
 * bytes: such a file is neither decoded nor named again, and a file put
 * back as it was before it was damaged (size and time kept) is read again.
 *
 * SymbolRefusals.txt: text lines "<size>\t<time>\t<sum>\t<why>\t<path>",
 * size in bytes, time the file's last-write FILETIME (100 ns units), sum
 * 16 hexadecimal digits of the FNV-1a sum of its bytes (0 for a file
 * refused from its size alone), why "L" (too large) or "D" (damaged), path
 * the code page 936 device path; lines that do not read so (those of the
 * older form without the sum too) are ignored.  At most kMaxRefusals lines
 * (the oldest go); replaced atomically when it changed.  It is only a
 * memory: lost or
 * damaged, the pictures are decided again.  Drawing targets are
 * 24-bit tagUIDRAW; each class may have an
 * alignment mode (0 top-left, 1 bottom-left, 2 top-right, 3 bottom-right
 * corner on the point) or an anchor pixel, else images are centred.
 *
 * Vehicle icon sets are zip files named "*.veh*" in the vehicle folder with
 * frames "show0", "show1", ... (".bmp" or ".png").  A set whose file name
 * exceeds 31 bytes is skipped (a cut name could equal another set's); zip
 * entries above 4 MiB are refused.
 *
 * Threads: no lock; one caller at a time.
 */
#ifndef SDE_CGIS_LOADFORMAPICON_H
#define SDE_CGIS_LOADFORMAPICON_H

#include <string>
#include <vector>

#include "fonts/tagUIDRAW.h"
#include "sde/CMFile.h"
#include "sde/CMImage.h"
#include "sde/GeoTypes.h"
#include "sde/IGIS_Tool.h"

namespace sde {

class CMapDataMng;

struct ST_VL_VehicleInfo {
  char szName[32];
  int nFrames;
};

class CGIS_LoadForMapIcon : public IGIS_Tool {
 public:
  /* The largest symbol the map draws, in pixels a side: the catalogue's
   * symbols are 20 × 20, its screen tiles 32 × 32, on a 240-pixel-wide
   * screen.  A symbol picture beyond it is refused. */
  static constexpr int kMaxSymbolSide = 64;
  /* The largest symbol picture file read, in bytes: a 64 × 64 BMP of 32
   * bits is 16 KiB; the rest is room for what an editor stores beside the
   * pixels (colour profiles, metadata).  A larger file is refused from its
   * size, before any of it is read. */
  static constexpr unsigned long long kMaxSymbolFileBytes = 256u << 10;
  /* The refusals remembered at most (eight icon groups of 100). */
  static constexpr size_t kMaxRefusals = 800;
  /* The refusal memory's file name in the configuration folder. */
  static constexpr const char* kRefusalsName = "SymbolRefusals.txt";

  explicit CGIS_LoadForMapIcon(CMapDataMng* owner);
  ~CGIS_LoadForMapIcon() override;

  void SetIconSrc(int iconClass, const char* folder);
  /* The key of the bitmap (class << 16 | index), or −1 when the data
   * cannot be decoded. */
  int SetIconBmp(short iconClass, short index, const unsigned char* data, int size);
  void SetVehIcons(const char* zipPath);
  int SetVehicleFolder(const char* folder);
  const char* GetVehicleFolder() const { return m_vehicleFolder.c_str(); }
  void GetVehicleInfo(ST_VL_VehicleInfo*& sets, int& count);
  /* The undecoded frame file of a set, in the loader's buffer (replaced by
   * the next call); 0 when it cannot be read or the name is not a plain
   * file name. */
  int GetVehicleShowInfo(const char* setName, int frame, unsigned char*& data, int& size);
  void SetIconAlign(short iconClass, tagMPOINT anchor);
  void SetIconAlign(short iconClass, int mode);

  int DrawMapIcon(tagUIDRAW* target, int x, int y, int iconId);
  int DrawIconAll(tagUIDRAW* target, int x, int y, CMImage* image, short iconClass);
  int DrawVehicleShow(const char* setName, int frame, tagUIDRAW* target, tagMPOINT point);
  int GetIconSize(int& width, int& height, int iconId);
  static int DrawIcon24Bmp(tagUIDRAW* target, int x, int y, CMImage* image);
  static int DrawIcon32Bmp(tagUIDRAW* target, int x, int y, CMImage* image);
  static int DrawIcon8Bmp(tagUIDRAW*, int, int, CMImage*) { return 1; }
  static int DrawIcon16Bmp(tagUIDRAW*, int, int, CMImage*) { return 1; }

  /* The engine configuration folder (device path); tests and the program
   * start may set it before the first image is loaded. */
  static void SetConfigFolder(const char* folder);
  static std::string GetConfigFolder();

  /* The image of an id, loaded on first need; null when there is none. */
  CMImage* GetMapIcon(int iconId);
  /* How many times an icon was looked for in a file of its own (the
   * configuration folder's images, the icon sources), every extension of
   * one look counted once. */
  int GetFileTries() const { return m_nFileTries; }
  /* How many symbol files of the icon sources were decoded (tests). */
  int GetSymbolDecodes() const { return m_nDecodes; }

 private:
  struct IconSource {
    int nClass;
    std::string folder;
    CMImage* images[100];
    bool failed[100];
  };
  /* A file's size and last-write time, and a sum of its bytes: together
   * they tell whether it changed since (a copy put back with its size and
   * time kept has other bytes than the damaged one it replaced). */
  struct FileStamp {
    bool valid = false;
    unsigned long long size = 0;
    unsigned long long time = 0;
    unsigned long long sum = 0;  // of a file of at most kMaxSymbolFileBytes; 0 for a larger one, never read
  };
  /* A symbol picture refused at some start-up, as the file was then. */
  struct Refusal {
    std::string path;
    unsigned long long size = 0;
    unsigned long long time = 0;
    unsigned long long sum = 0;
    char why = 'D';  // 'L' too large, 'D' damaged
  };
  struct VehicleSet {
    ST_VL_VehicleInfo info;
    std::vector<CMImage*> frames;
  };
  void AdjustIconPos(int& x, int& y, int w, int h, short iconClass);
  void LoadPackB();
  CMImage* LoadPackF(int index);
  CMImage* LoadFile(const std::string& folder, int number);
  /* A symbol picture of an icon source: "<folder>\\<number>" with ".bmp",
   * ".png" or ".jpg", the first that decodes.  When none does, each file
   * there that is refused or cannot be read is reported to the
   * damaged-files list as a map symbol (too large: NotShown, damaged:
   * NotUsed, a folder or unreadable: NotRead; no file at all: its ".png"
   * NotRead), unless the refusal memory holds it unchanged. */
  CMImage* LoadSymbol(const std::string& folder, int number);
  /* The size and time of a file (not a folder) at a code page 936 device
   * path; kMissing or kNotAFile when there is none. */
  static platform::ImageFailure StampOf(const std::string& path, FileStamp& stamp);
  /* The refusal memory of the configuration folder (read once per folder),
   * a look-up in it (which forgets the file's entry when the file
   * changed), a new entry, and its saving; the changes are saved once the
   * symbol is decided. */
  void ReadRefusals(const std::string& file);
  const Refusal* FindRefusal(const std::string& path, const FileStamp& stamp);
  void Remember(const std::string& path, const FileStamp& stamp, char why);
  void WriteRefusals();
  /* The slot's image, loaded once; a failure is remembered in `failed`. */
  CMImage* LoadOnce(CMImage*& slot, bool& failed, const std::string& folder, int number);
  void ForgetConfigFailures(const std::string& config);
  CMImage* LoadZip(const char* zip, const std::string& entry);
  bool ExtractZip(const std::string& zip, const std::string& entry, std::vector<unsigned char>& out);
  void ClearVehicleSets();
  void CheckGeneration();

  CMapDataMng* m_pOwner;
  unsigned m_nGeneration;
  std::vector<IconSource*> m_sources;
  std::vector<std::pair<int, CMImage*>> m_bitmaps;
  CMImage* m_pWaypoints[5];
  bool m_bWaypointsTried;
  CMImage* m_pCursor;
  CMImage* m_pCenter;
  bool m_bCursorFailed;
  bool m_bCenterFailed;
  std::vector<CMImage*> m_packB;
  bool m_bPackBTried;
  std::vector<CMImage*> m_packF;
  std::vector<bool> m_packFFailed;
  bool m_bPackFOpen;
  CMFile m_packFFile;
  CMImage* m_pVehicle[25];
  bool m_bVehicleFailed[25];
  std::string m_vehicleZip;
  CMImage* m_pReal[25];
  bool m_bRealFailed[25];
  std::string m_failedConfig;  // the configuration folder the failures above were met in
  int m_nFileTries;
  std::string m_vehicleFolder;
  std::vector<ST_VL_VehicleInfo> m_setInfo;
  std::vector<VehicleSet> m_sets;
  std::vector<unsigned char> m_showBuffer;
  std::vector<std::pair<int, tagMPOINT>> m_anchors;
  std::vector<std::pair<int, int>> m_modes;
  std::vector<Refusal> m_refusals;
  std::string m_refusalsFile;  // the device path m_refusals was read from; empty: not read
  bool m_bRefusalsChanged = false;  // m_refusals differs from its file
  int m_nDecodes = 0;
};

void RegisterMapIconLoaders();
void UnregisterMapIconLoaders();

}  // namespace sde

#endif  // SDE_CGIS_LOADFORMAPICON_H
